/*
 * TWindow wraps a top-level QMainWindow whose central ClientArea forwards painting, clicks and
 * resizes to the window's callbacks. Activate shows the window and runs bInit once. The first
 * window to get there while no loop window is set becomes the loop window and blocks in a local
 * event loop until it closes. activeOwner falls back to that window as the parent for dialogs. A
 * close asks bValid unless End already did; an accepted close quits the loop, and onClosed
 * detaches the controls and drops hWnd.
 */
#include "ui/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "ui/control.h"
#include "ui/qtext.h"

namespace velt {

namespace {
// Empty until setHelpHook is called; showHelp does nothing while it is empty.
std::function<void(const std::string&)>& helpHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
TWindow*& loopWindow() {
    static TWindow* w = nullptr;
    return w;
}
}  // namespace

// Order of choice: the modal widget if it is visible, then the active window, then the loop
// window's widget; nullptr when none is visible.
QWidget* activeOwner() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) w = QApplication::activeWindow();
    if (w && w->isVisible()) return w;
    if (TWindow* main = loopWindow(); main && main->hWnd && main->hWnd->isVisible())
        return main->hWnd;
    return nullptr;
}

void setHelpHook(std::function<void(const std::string&)> hook) {
    helpHook() = std::move(hook);
}
void showHelp(const std::string& cMsg) {
    if (helpHook()) helpHook()(cMsg);
}

// The client area of a main window: paints the brush, then bPainted; routes the mouse.
class ClientArea : public QWidget {
  public:
    ClientArea(TWindow& owner, QWidget* parent) : QWidget(parent), owner_(owner) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (owner_.oBrush) owner_.oBrush->paint(p, rect());
        if (owner_.bPainted) owner_.bPainted(p);
    }
    void mousePressEvent(QMouseEvent* e) override {
        auto pos = e->position().toPoint();
        // The callbacks get the row (y) first and the column (x) second, in client-area pixels.
        if (e->button() == Qt::LeftButton && owner_.bLClicked) owner_.bLClicked(pos.y(), pos.x());
        if (e->button() == Qt::RightButton && owner_.bRClicked) owner_.bRClicked(pos.y(), pos.x());
    }
    void resizeEvent(QResizeEvent*) override {
        if (owner_.bResized) owner_.bResized();
    }

  private:
    TWindow& owner_;
};

class WindowWidget : public QMainWindow {
  public:
    // WA_DeleteOnClose: the widget is deleted after an accepted close, which is why onClosed drops
    // every pointer to it.
    explicit WindowWidget(TWindow& owner) : owner_(owner) { setAttribute(Qt::WA_DeleteOnClose); }
    // Set by End after bValid has already agreed, so closeEvent does not ask a second time.
    bool closingForGood = false;
    QEventLoop* loop = nullptr;

  protected:
    void closeEvent(QCloseEvent* e) override {
        // A close from the title bar runs bValid; a refusal ignores the event and the window stays
        // open.
        if (!closingForGood && owner_.bValid && !owner_.bValid()) {
            e->ignore();
            return;
        }
        e->accept();
        // Ends the wait in Activate, if this window is blocking there.
        if (loop) loop->quit();
        owner_.onClosed();
    }

  private:
    TWindow& owner_;
};

TWindow::TWindow() = default;

// Controls are detached before the widget is deleted. Only a widget with no parent is deleted
// here; a child is deleted by its parent.
TWindow::~TWindow() {
    if (loopWindow() == this) loopWindow() = nullptr;
    // The controls forget their widgets, which go with ours while the controls still exist: a
    // focused field hears its focus leave as the window goes.
    for (auto& c : owned_) c->detach();
    if (hWnd && !hWnd->parentWidget()) delete hWnd.data();
    owned_.clear();
}

std::unique_ptr<TWindow> TWindow::New(const Spec& s) {
    auto w = std::make_unique<TWindow>();
    w->nTop = s.nTop, w->nLeft = s.nLeft, w->nBottom = s.nBottom, w->nRight = s.nRight;
    w->cCaption = s.cTitle;
    w->cIcon = s.cIcon;
    w->oWnd = s.oWnd;
    w->nClrText = s.nClrText, w->nClrPane = s.nClrPane;
    auto* mw = new WindowWidget(*w);
    mw->setWindowTitle(qs(s.cTitle));
    // Width and height come from the edges: left 20, top 10, right 420 and bottom 310 place a
    // 400×300 window at (20, 10).
    mw->setGeometry(s.nLeft, s.nTop, s.nRight - s.nLeft, s.nBottom - s.nTop);
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (s.lSysMenu) flags |= Qt::WindowSystemMenuHint;
    if (s.lMinimize) flags |= Qt::WindowMinimizeButtonHint;
    if (s.lMaximize) flags |= Qt::WindowMaximizeButtonHint;
    if (!s.lCaption) flags |= Qt::FramelessWindowHint;
    mw->setWindowFlags(flags);
    if (!s.cIcon.empty()) {
        QPixmap icon = loadPicture(s.cIcon);
        if (!icon.isNull()) mw->setWindowIcon(QIcon(icon));
    }
    auto* client = new ClientArea(*w, mw);
    // A negative nClrPane leaves the window with no brush.
    if (s.nClrPane >= 0) w->oBrush = TBrush::solid(s.nClrPane);
    mw->setCentralWidget(client);
    w->hWnd = mw;
    return w;
}

QMainWindow* TWindow::mainWindow() const {
    // Null when hWnd is not a QMainWindow.
    return qobject_cast<QMainWindow*>(hWnd.data());
}

QWidget* TWindow::clientWidget() const {
    if (auto* mw = mainWindow()) return mw->centralWidget();
    return hWnd.data();
}

TWindow* TWindow::mainLoopWindow() {
    return loopWindow();
}

void TWindow::Activate(const std::string& cShow) {
    if (!hWnd) return;
    // The when conditions are evaluated before showing. "HIDDEN" leaves the window hidden, and any
    // value other than the three named shows it normally.
    evalWhens();
    if (cShow == "MAXIMIZED")
        hWnd->showMaximized();
    else if (cShow == "ICONIZED")
        hWnd->showMinimized();
    else if (cShow != "HIDDEN")
        hWnd->show();
    if (!lInitDone_) {
        lInitDone_ = true;
        if (bInit) bInit();
    }
    auto* ww = dynamic_cast<WindowWidget*>(hWnd.data());
    // Only the first window while no loop window is set blocks here; later calls return right
    // after showing.
    if (ww && !loopWindow()) {
        loopWindow() = this;
        QEventLoop loop;
        ww->loop = &loop;
        QPointer<QWidget> guard = hWnd;
        // The guard skips the loop when bInit closed the window, which is then deleted, or left it
        // hidden, since no close would then quit the loop.
        if (guard && guard->isVisible()) loop.exec();
        // The destructor may already have cleared the loop window, hence the check.
        if (loopWindow() == this) loopWindow() = nullptr;
    }
}

bool TWindow::End(int result) {
    // With no widget the window counts as already closed.
    if (!hWnd) return true;
    if (bValid && !bValid()) return false;
    // nResult is set before the close, so it is in place when the event loop returns.
    nResult = result;
    if (auto* ww = dynamic_cast<WindowWidget*>(hWnd.data())) ww->closingForGood = true;
    hWnd->close();
    return true;
}

void TWindow::onClosed() {
    for (auto* c : aControls) c->detach();
    // Called after an accepted close, before the widget is deleted; clearing hWnd makes the later
    // calls here do nothing.
    hWnd = nullptr;
}

void TWindow::Enable() {
    lActive = true;
    if (hWnd) hWnd->setEnabled(true);
}
void TWindow::Disable() {
    lActive = false;
    if (hWnd) hWnd->setEnabled(false);
}
void TWindow::Refresh() {
    if (hWnd) hWnd->update();
}
void TWindow::SetFocus() {
    if (hWnd) hWnd->setFocus(Qt::OtherFocusReason);
}
void TWindow::Hide() {
    lVisible = false;
    if (hWnd) hWnd->hide();
}
void TWindow::Show() {
    lVisible = true;
    if (hWnd) hWnd->show();
}
bool TWindow::isEnabled() const {
    // Without a widget the last Enable or Disable decides.
    return hWnd ? hWnd->isEnabled() : lActive;
}

void TWindow::SetText(const std::string& text) {
    cCaption = text;
    if (!hWnd) return;
    // A top-level widget gets a window title; a child widget gets its "text" property only if it
    // has one. Otherwise only cCaption changes.
    if (hWnd->isWindow())
        hWnd->setWindowTitle(qs(text));
    else if (auto* mo = hWnd->metaObject(); mo->indexOfProperty("text") >= 0)
        hWnd->setProperty("text", qs(text));
}

std::string TWindow::GetText() const {
    if (!hWnd) return cCaption;
    if (hWnd->isWindow()) return fromQ(hWnd->windowTitle());
    QVariant v = hWnd->property("text");
    // Falls back to cCaption when the widget has no "text" property.
    return v.isValid() ? fromQ(v.toString()) : cCaption;
}

void TWindow::SetFont(const TFont& font) {
    oFont = font;
    if (hWnd) hWnd->setFont(font.qFont());
}

void TWindow::Move(int top, int left, int width, int height) {
    // Takes width and height and derives bottom and right, unlike the edges in Spec.
    nTop = top, nLeft = left, nBottom = top + height, nRight = left + width;
    if (hWnd) hWnd->setGeometry(left, top, width, height);
}

void TWindow::evalWhens() {
    for (auto* c : aControls) c->evalWhen();
}

// The window owns the control; the returned pointer stays valid until the window is destroyed.
TControl* TWindow::adopt(std::unique_ptr<TControl> control) {
    TControl* raw = control.get();
    owned_.push_back(std::move(control));
    return raw;
}

}  // namespace velt
