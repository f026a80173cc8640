// ModalReturn asks the window system through Qt only (activation, focus); with no window
// manager, or offscreen, it changes nothing a test or the operator could tell apart from a
// well-behaved desktop.
#include "ui/modal.h"

#include <QApplication>

#include "ui/window.h"

namespace velt {

ModalReturn::ModalReturn() {
    QWidget* window = QApplication::activeWindow();
    if (!window) window = activeOwner();
    window_ = window;
    QWidget* focus = QApplication::focusWidget();
    if (focus && window && focus->window() == window) focus_ = focus;
}

ModalReturn::~ModalReturn() {
    QWidget* window = window_.data();
    if (!window || !window->isVisible()) return;
    // A modal window opened meanwhile (a message box still up) keeps the activation.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != window && modal->isVisible()) return;
    if (focus_ && focus_->isVisible() && focus_->isEnabled())
        focus_->setFocus(Qt::OtherFocusReason);
    if (QApplication::activeWindow() != window) window->activateWindow();
}

}  // namespace velt
