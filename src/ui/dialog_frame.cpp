// A dialog's frame under X11 window managers that ignore the Motif hints for the minimise and
// maximise buttons. Qt maps Qt::Dialog to the dialog window type and sets the Motif hints from
// the window flags; openbox draws a minimise button on every dialog regardless, and minimising
// a modal dialog iconifies its owner with it, leaving a blank screen. Openbox drops both buttons
// (and refuses the minimise request) for toolbar-type windows, which it still decorates with a
// caption and a close box and gives the focus when mapped. So, when openbox manages the screen,
// the dialog's native window is retyped just before each mapping, from its show event: the
// window type is read by the window manager when it takes the window in. The X calls go
// through the connection Qt's xcb platform already holds; other platforms are left alone.
#include "ui/dialog_frame.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace velt {
namespace {

using Reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

Reply property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    return Reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 256), nullptr),
        &std::free);
}

// The name the running window manager gives itself (_NET_WM_NAME of the window it names on the
// root window), empty when none is running.
std::string windowManagerName(xcb_connection_t* c, xcb_window_t anyWindow) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, anyWindow), nullptr), &std::free);
    if (!tree) return {};
    Reply check =
        property(c, tree->root, internAtom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (!check || check->format != 32 || xcb_get_property_value_length(check.get()) < 4) return {};
    const xcb_window_t wm = *static_cast<xcb_window_t*>(xcb_get_property_value(check.get()));
    Reply name = property(c, wm, internAtom(c, "_NET_WM_NAME"), internAtom(c, "UTF8_STRING"));
    if (!name || name->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(name.get())),
                       static_cast<size_t>(xcb_get_property_value_length(name.get())));
}

// Gives the window the toolbar type when openbox manages the screen.
void retypeForOpenbox(QWidget* dialog) {
    // Not on X11 (the offscreen platform of the tests, Wayland): the interface may still be
    // there, without a connection.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    const auto window = static_cast<xcb_window_t>(dialog->winId());
    if (windowManagerName(c, window) != "Openbox") return;
    const xcb_atom_t toolbar = internAtom(c, "_NET_WM_WINDOW_TYPE_TOOLBAR");
    if (toolbar == XCB_ATOM_NONE) return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, internAtom(c, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &toolbar);
    xcb_flush(c);
}

// Retypes its dialog at every show event, which Qt sends before it maps the window.
class FrameKeeper : public QObject {
  public:
    explicit FrameKeeper(QWidget* dialog) : QObject(dialog) { setObjectName(kName); }
    static constexpr const char* kName = "veltDialogFrame";
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent())
            retypeForOpenbox(static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

void keepDialogFrame(QWidget* dialog) {
    assert(dialog && dialog->isWindow());
    if (dialog->findChild<QObject*>(FrameKeeper::kName, Qt::FindDirectChildrenOnly)) return;
    dialog->installEventFilter(new FrameKeeper(dialog));
}

}  // namespace velt
