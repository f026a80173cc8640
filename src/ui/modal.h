// ModalReturn: when a modal window of the toolkit (template dialog, message box, file dialog)
// closes, the window below it is active again with the focus where it was. A window manager
// gives the activation back by itself only when nothing else closes in between; a dialog that
// closed right after its message box (answering "Sì" to "Annullo le modifiche?" with the mouse)
// left no window active at all, and the keyboard dead until a mouse click.
#pragma once

#include <QPointer>
#include <QWidget>

namespace velt {

class ModalReturn {
  public:
    // Notes the active window and its focused widget (the window a modal one opens over).
    ModalReturn();
    // Gives them back when they are still on the screen.
    ~ModalReturn();
    ModalReturn(const ModalReturn&) = delete;
    ModalReturn& operator=(const ModalReturn&) = delete;

  private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};

}  // namespace velt
