/*
 * Gives each control its Qt widget and routes that widget's events into the control's callbacks.
 * The constructor registers the control on its owning window, and the destructor removes it. The
 * destructor also empties a shared link, so an event filter that outlives the control ignores
 * later events. create() makes the widget through the derived createWidget() and records its pixel
 * rectangle. It then installs the event filter and shows the value before applying the active and
 * visible flags.
 */
#include "ui/control.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/dialog.h"
#include "ui/qtext.h"

namespace velt {

int TControl::nInitID = 20000;  // above every number a template uses

namespace {
// Routes a control widget's events to the control's callbacks. The control may go before its
// widget (a window deletes its controls, then its widgets, whose destruction still sends focus
// events): the shared link is then empty and the events pass by.
class EventBridge : public QObject {
  public:
    // Holds the same shared link as the control, so emptying it in the control's destructor
    // reaches every filter installed from it.
    EventBridge(std::shared_ptr<TControl*> link, QObject* parent)
        : QObject(parent), link_(std::move(link)) {}

  protected:
    // Returns false so the widget still handles the event, except for a key press that a callback
    // claims by returning true.
    bool eventFilter(QObject*, QEvent* e) override {
        if (!*link_) return false;
        TControl& c_ = **link_;
        switch (e->type()) {
            case QEvent::FocusIn:
                c_.lFocused = true;
                // Push buttons never become oCtlFocus, so clicking one leaves the window's focus
                // target on the last non-button control.
                if (c_.oWnd && !c_.isPushButton()) c_.oWnd->oCtlFocus = &c_;
                showHelp(c_.cMsg);
                if (c_.bGotFocus) c_.bGotFocus();
                break;
            case QEvent::FocusOut:
                c_.lFocused = false;
                // Only a control with a message clears the help line when it loses focus.
                if (!c_.cMsg.empty()) showHelp(std::string());
                if (c_.bLostFocus) c_.bLostFocus();
                break;
            case QEvent::KeyPress: {
                auto* k = static_cast<QKeyEvent*>(e);
                // Recorded before the callbacks run, so they can read the key too.
                c_.nLastKey = k->key();
                // Alt combinations go to bSysKeyDown first; if it declines or is unset, bKeyDown
                // still gets the key.
                if ((k->modifiers() & Qt::AltModifier) && c_.bSysKeyDown &&
                    c_.bSysKeyDown(k->key()))
                    return true;
                if (c_.bKeyDown && c_.bKeyDown(k->key())) return true;
                break;
            }
            case QEvent::MouseButtonPress: {
                auto* m = static_cast<QMouseEvent*>(e);
                auto p = m->position().toPoint();
                // Callbacks take row then column: a click at x=10, y=4 calls bLClicked(4, 10).
                if (m->button() == Qt::LeftButton && c_.bLClicked) c_.bLClicked(p.y(), p.x());
                if (m->button() == Qt::RightButton && c_.bRClicked) c_.bRClicked(p.y(), p.x());
                break;
            }
            case QEvent::MouseButtonDblClick: {
                auto* m = static_cast<QMouseEvent*>(e);
                auto p = m->position().toPoint();
                if (m->button() == Qt::LeftButton && c_.bLDblClick) c_.bLDblClick(p.y(), p.x());
                break;
            }
            case QEvent::Resize:
                if (c_.bResized) c_.bResized();
                break;
            default:
                break;
        }
        return false;
    }

  private:
    std::shared_ptr<TControl*> link_;
};
}  // namespace

TControl::TControl(TWindow& owner, int id, std::source_location where)
    : link_(std::make_shared<TControl*>(this)) {
    oWnd = &owner;
    nId = id;
    // Numbers of zero or below are never compared, so several controls made in code may share
    // them.
    for (auto* other : owner.aControls) {
        if (id > 0 && other->nId == id)
            stopProgram("Duplicate id " + std::to_string(id) + ";Function: " +
                        where.function_name() + "  Line: " + std::to_string(where.line()));
    }
    owner.aControls.push_back(this);
}

TControl::~TControl() {
    *link_ = nullptr;
    if (oWnd) {
        auto& list = oWnd->aControls;
        std::erase(list, this);
        // Keeps the window from pointing at a deleted control as its focus target.
        if (oWnd->oCtlFocus == this) oWnd->oCtlFocus = nullptr;
    }
}

void TControl::create(QWidget* parent, const QRect& geometry) {
    QWidget* w = createWidget(parent);
    hWnd = w;
    // Right and bottom are exclusive: geometry (10, 20, 100×30) gives left 10, top 20, right 110,
    // bottom 50.
    nLeft = geometry.left(), nTop = geometry.top();
    nRight = geometry.left() + geometry.width(), nBottom = geometry.top() + geometry.height();
    w->setGeometry(geometry);
    // Wiring comes before afterCreate(), so the filter is in place when Refresh() runs.
    wireCommon();
    afterCreate();
    if (!lActive) w->setEnabled(false);
    if (!lVisible) {
        w->hide();
    } else if (parent && parent->isVisible()) {
        w->show();  // a child added to a window on screen stays hidden until shown
    }
}

void TControl::afterCreate() {
    Refresh();
}

void TControl::detach() {
    // Only drops the pointer; the widget belongs to the owner.
    hWnd = nullptr;
    lFocused = false;
}

void TControl::wireCommon() {
    if (!hWnd) return;
    if (!cToolTip.empty()) hWnd->setToolTip(qs(cToolTip));
    if (oFont) hWnd->setFont(oFont->qFont());
    // The bridge is a child of the widget and is deleted with it; only children that exist now get
    // the filter.
    auto* bridge = new EventBridge(link_, hWnd);
    hWnd->installEventFilter(bridge);
    for (auto* child : hWnd->findChildren<QWidget*>()) child->installEventFilter(bridge);
}

void TControl::setValidRule(std::function<bool()> rule) {
    validRule_ = std::move(rule);
}

bool TControl::hasValidRule() const {
    return static_cast<bool>(validRule_);
}

bool TControl::checkValidRule() const {
    // A control without a rule always passes.
    return !validRule_ || validRule_();
}

void TControl::evalWhen() {
    // Without a when condition the enabled state is left as it is.
    if (!bWhen) return;
    if (bWhen())
        Enable();
    else
        Disable();
}

void TControl::changed() {
    if (bChange) bChange();
}

void TControl::SetFocus() {
    if (hWnd) hWnd->setFocus(Qt::OtherFocusReason);
}

TDialog* TControl::dialog() const {
    return dynamic_cast<TDialog*>(oWnd);
}

}  // namespace velt
