// The frame of a dialog window on the desktop: caption and close box, never minimise or maximise.
#pragma once

class QWidget;

namespace velt {

// Keeps `dialog` (a top-level dialog or message box) in a dialog's frame every time it is shown.
// Qt already asks the window manager through the Motif hints for no minimise and no maximise;
// openbox ignores those hints for these two buttons (minimising a dialog there iconified the
// program's main window with it), and leaves them off only for toolbar-type windows: under
// openbox the dialog's window is given that type before it is mapped. Elsewhere nothing changes.
void keepDialogFrame(QWidget* dialog);

}  // namespace velt
