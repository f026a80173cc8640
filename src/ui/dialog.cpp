/*
 * Builds and runs dialogs, either from a loaded template sized in dialog units or from a pixel
 * specification. build() creates the DialogWidget and walks the template's controls. A registered
 * TControl with the same number creates its own widget; a template control without one gets a
 * plain Qt widget kept in plain_. Controls made in code are created after that. Activate() builds,
 * centres, runs bStart, shows, runs bInit and the when conditions, focuses the first tab stop, and
 * enters exec() when modal. End() validates, commits every control and closes; onClosed() detaches
 * the controls so none keeps a pointer to a destroyed widget.
 */
#include "ui/dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <cassert>
#include <optional>

#include "ui/dialog_frame.h"
#include "ui/modal.h"
#include "ui/qtext.h"

namespace velt {

namespace {
// Marks a window hidden for a while by setWindowAside.
constexpr const char* kSetAsideProperty = "veltSetAside";
}  // namespace

// The Qt dialog of a TDialog: Escape and the close box go through End(2).
class DialogWidget : public QDialog {
  public:
    DialogWidget(TDialog& owner, QWidget* parent) : QDialog(parent), owner_(owner) {}
    // Set by End() and the destructor; while false, the close box and Escape are turned into
    // End(2), so bValid and the commits still run.
    bool closingForGood = false;

    // QDialog ends its modal loop when it is hidden; a window set aside only for a while
    // (under a print preview) is hidden as a plain window, so its loop goes on.
    void setVisible(bool visible) override {
        // setWindowAside sets the property before hiding, so this branch sees it and skips
        // QDialog's hide.
        if (!visible && property(kSetAsideProperty).toBool())
            QWidget::setVisible(false);
        else
            QDialog::setVisible(visible);
    }

    void reject() override {
        if (closingForGood)
            QDialog::reject();
        else
            owner_.End(2);
    }

  protected:
    void closeEvent(QCloseEvent* e) override {
        if (closingForGood) {
            QDialog::closeEvent(e);
            return;
        }
        // Ignored so the window stays open; End() alone decides whether it closes.
        e->ignore();
        owner_.End(2);
    }
    void paintEvent(QPaintEvent* e) override {
        QDialog::paintEvent(e);
        QPainter p(this);
        // The brush is painted first and bPainted draws over it.
        if (owner_.oBrush) owner_.oBrush->paint(p, rect());
        if (owner_.bPainted) owner_.bPainted(p);
        // A dialog without a title bar still has its modal frame.
        if (windowFlags().testFlag(Qt::FramelessWindowHint)) {
            p.setPen(palette().color(QPalette::Dark));
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

  private:
    TDialog& owner_;
};

// Drops single '&' mnemonic marks and turns "&&" into one '&': "Sa&ve && exit" becomes "Save &
// exit". Also turns CRLF into LF for Qt.
QString labelText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            // A lone '&' at the very end is dropped, like any single one.
            if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += text[i];
    }
    QString q = qs(out);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return q;
}

namespace {
// Vertical placement is top unless SS_CENTERIMAGE is set; SS_RIGHT wins over SS_CENTER, and left
// is the fallback.
Qt::Alignment staticAlignment(const ControlTemplate& c) {
    Qt::Alignment a = Qt::AlignTop;
    if (c.has("SS_CENTERIMAGE")) a = Qt::AlignVCenter;
    if (c.has("SS_RIGHT")) return a | Qt::AlignRight;
    if (c.has("SS_CENTER")) return a | Qt::AlignHCenter;
    return a | Qt::AlignLeft;
}
}  // namespace

// Maps a template control's class name and style flags to a Qt widget parented to `parent`;
// geometry is set by the caller.
QWidget* makeTemplateWidget(const ControlTemplate& c, QWidget* parent) {
    const std::string& k = c.className;
    if (k == "STATIC") {
        if (c.has("SS_ETCHEDHORZ") || c.has("SS_ETCHEDVERT") || c.has("SS_ETCHEDFRAME") ||
            c.has("SS_BLACKFRAME") || c.has("SS_GRAYFRAME") || c.has("SS_BLACKRECT") ||
            c.has("SS_GRAYRECT")) {
            auto* f = new QFrame(parent);
            if (c.has("SS_ETCHEDHORZ"))
                f->setFrameStyle(QFrame::HLine | QFrame::Sunken);
            else if (c.has("SS_ETCHEDVERT"))
                f->setFrameStyle(QFrame::VLine | QFrame::Sunken);
            else
                f->setFrameStyle(QFrame::Box | QFrame::Sunken);
            return f;
        }
        auto* l = new QLabel(parent);
        if (c.has("SS_ICON") || c.has("SS_BITMAP")) {
            QPixmap pm = loadPicture(c.text);
            l->setPixmap(pm);
            // Pictures stretch to the label unless SS_REALSIZEIMAGE is set or the picture came
            // back empty.
            l->setScaledContents(c.has("SS_REALSIZEIMAGE") ? false : !pm.isNull());
        } else {
            l->setText(labelText(c.text));
            l->setAlignment(staticAlignment(c));
            l->setWordWrap(!c.has("SS_LEFTNOWORDWRAP") && !c.has("SS_SIMPLE"));
        }
        if (c.has("WS_BORDER") || c.has("SS_SUNKEN"))
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return l;
    }
    if (k == "BUTTON") {
        if (c.has("BS_GROUPBOX")) return new QGroupBox(labelText(c.text), parent);
        if (c.has("BS_CHECKBOX") || c.has("BS_AUTOCHECKBOX") || c.has("BS_3STATE") ||
            c.has("BS_AUTO3STATE")) {
            auto* b = new QCheckBox(qs(c.text), parent);
            if (c.has("BS_LEFTTEXT") || c.has("BS_RIGHTBUTTON"))
                b->setLayoutDirection(Qt::RightToLeft);
            return b;
        }
        if (c.has("BS_RADIOBUTTON") || c.has("BS_AUTORADIOBUTTON")) {
            auto* b = new QRadioButton(qs(c.text), parent);
            // Qt's automatic grouping is off; radio buttons are not made exclusive here.
            b->setAutoExclusive(false);
            return b;
        }
        auto* b = new QPushButton(qs(c.text), parent);
        b->setAutoDefault(true);
        if (c.has("BS_DEFPUSHBUTTON")) b->setDefault(true);
        return b;
    }
    if (k == "EDIT") {
        if (c.has("ES_MULTILINE")) {
            auto* e = new QPlainTextEdit(parent);
            e->setReadOnly(c.has("ES_READONLY"));
            return e;
        }
        auto* e = new QLineEdit(parent);
        e->setReadOnly(c.has("ES_READONLY"));
        if (c.has("ES_RIGHT")) e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (c.has("ES_PASSWORD")) e->setEchoMode(QLineEdit::Password);
        return e;
    }
    if (k == "COMBOBOX") {
        auto* cb = new QComboBox(parent);
        // Editable only for CBS_DROPDOWN without CBS_DROPDOWNLIST.
        cb->setEditable(c.has("CBS_DROPDOWN") && !c.has("CBS_DROPDOWNLIST"));
        return cb;
    }
    if (k == "LISTBOX") return new QListWidget(parent);
    if (k == "SCROLLBAR")
        return new QScrollBar(c.has("SBS_VERT") ? Qt::Vertical : Qt::Horizontal, parent);
    if (k == "PROGRESS") {
        auto* p = new QProgressBar(parent);
        p->setTextVisible(false);
        return p;
    }
    // A class of our own that nobody bound: an empty place holder.
    return new QWidget(parent);
}

namespace {
// A dialog without a default button in its template has none on the screen either: Qt would
// make its first push button the default (framed, pressed by Enter) whenever no button has the
// focus. A hidden button that takes no focus holds the default place instead, and Enter, with
// the focus off the buttons, presses nothing. A button that has the focus is still framed and
// pressed by Enter, as on every dialog.
void keepDefaultButtonsOfTheTemplate(QDialog* d) {
    // If any button is already the default, Qt's behaviour is kept as it is.
    for (auto* b : d->findChildren<QPushButton*>())
        if (b->isDefault()) return;
    auto* none = new QPushButton(d);
    none->setObjectName(QStringLiteral("noDefaultButton"));
    none->setFocusPolicy(Qt::NoFocus);
    none->setAutoDefault(false);
    none->hide();
    none->setDefault(true);
}
}  // namespace

TDialog::TDialog(const std::string& resName, const std::string& title, TWindow* owner)
    : cResName(resName) {
    // The font and dialog units come from the template, so toPixels() converts with the font the
    // template was laid out for.
    tpl_ = &loadTemplate(resName);
    std::string t = title;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    // A title that is blank after trimming falls back to the template's caption.
    cCaption = t.empty() ? tpl_->caption : t;
    oWnd = owner;
    oFont = TFont::ofPoints(tpl_->fontFace, tpl_->fontSize);
    font_ = oFont->qFont();
    units_ = DialogUnits::of(font_);
    lResizable = tpl_->has("WS_THICKFRAME");
}

// No template here: the size comes from the spec's pixel rectangle, and lResize16 is off because
// widening applies only to templates.
TDialog::TDialog(const Spec& s) {
    std::string t = s.cTitle;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    cCaption = t;
    oWnd = s.oWnd;
    nTop = s.nTop, nLeft = s.nLeft, nBottom = s.nBottom, nRight = s.nRight;
    oFont = TFont::ofPoints(s.cFontFace, s.nFontSize);
    font_ = oFont->qFont();
    units_ = DialogUnits::of(font_);
    lResizable = s.lResizable;
    lResize16 = false;
}

TDialog::~TDialog() {
    if (hWnd) {
        // Marked for good before deletion so the close event skips End(); controls are detached
        // first so they keep no pointer into the deleted widget.
        if (auto* d = dynamic_cast<DialogWidget*>(hWnd.data())) d->closingForGood = true;
        for (auto* c : aControls) c->detach();
        delete hWnd.data();
        hWnd = nullptr;
    }
}

QRect TDialog::toPixels(int x, int y, int cx, int cy) const {
    QRect r = units_.toPixels(x, y, cx, cy);
    // Widening applies only horizontally; top and height stay as converted.
    if (lResize16 && tpl_) {
        int left = widen(r.left());
        int width = widen(r.width());
        r = QRect(left, r.top(), width, r.height());
    }
    return r;
}

QDialog* TDialog::qDialog() const {
    return qobject_cast<QDialog*>(hWnd.data());
}

QWidget* TDialog::templateWidget(int id) const {
    // Holds only template controls without a bound TControl, so a bound number gives nullptr.
    for (const auto& [pid, w] : plain_)
        if (pid == id) return w.data();
    return nullptr;
}

void TDialog::build() {
    QWidget* parent = nullptr;
    // Parents to the owner's top-level window; with no owner, or one not on screen, activeOwner()
    // is used.
    if (oWnd && oWnd->hWnd) parent = oWnd->hWnd->window();
    if (!parent || !parent->isVisible()) parent = activeOwner();
    auto* d = new DialogWidget(*this, parent);
    hWnd = d;
    d->setFont(font_);
    d->setWindowTitle(qs(cCaption));
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    // No WS_CAPTION or lBorderless makes the dialog frameless; paintEvent then draws the border
    // line itself.
    if ((tpl_ && !tpl_->has("WS_CAPTION")) || lBorderless)
        flags = Qt::Dialog | Qt::FramelessWindowHint;
    if (lResizable) flags |= Qt::WindowMinMaxButtonsHint;
    d->setWindowFlags(flags);
    if (!lResizable) keepDialogFrame(d);
    // A negative pane colour keeps the default palette.
    if (nClrPane >= 0) {
        QPalette pal = d->palette();
        pal.setColor(QPalette::Window, toQColor(nClrPane));
        d->setPalette(pal);
    }

    int width = 0, height = 0;
    if (tpl_) {
        QRect r = units_.toPixels(tpl_->x, tpl_->y, tpl_->cx, tpl_->cy);
        width = lResize16 ? widen(r.width()) : r.width();
        height = r.height();
    } else {
        width = nRight - nLeft;
        height = nBottom - nTop;
    }
    if (lResizable) {
        d->resize(width, height);
    } else {
        d->setFixedSize(width, height);
    }

    // Cleared so a rebuild does not keep pointers to the widgets of an earlier build.
    plain_.clear();
    std::vector<TControl*> placed;
    if (tpl_) {
        for (const auto& c : tpl_->controls) {
            TControl* bound = nullptr;
            // Matches by positive number. The control must be unbound or already bound to this
            // exact template control, and not yet placed. So two template entries with the same
            // number bind to different controls in registration order.
            for (auto* ctl : aControls)
                if ((!ctl->templ() || ctl->templ() == &c) && ctl->nId == c.id && c.id > 0 &&
                    std::find(placed.begin(), placed.end(), ctl) == placed.end()) {
                    bound = ctl;
                    break;
                }
            QRect g = toPixels(c.x, c.y, c.cx, c.cy);
            // A combo box is capped at 13 dialog units high, whatever height the template gives
            // it.
            if (c.className == "COMBOBOX") g.setHeight(std::min(g.height(), units_.toPixelsY(13)));
            if (bound) {
                bound->bindTemplate(&c);
                bound->create(d, g);
                placed.push_back(bound);
            } else {
                QWidget* w = makeTemplateWidget(c, d);
                w->setGeometry(g);
                plain_.push_back({c.id, w});
            }
        }
    }
    // Run after every template widget exists, so a template default button is found.
    keepDefaultButtonsOfTheTemplate(d);
    for (auto* ctl : aControls) {
        if (std::find(placed.begin(), placed.end(), ctl) != placed.end()) continue;
        // A positive number the template lacks, with right and bottom both zero, stops the
        // program. Any other unplaced control is created at its own pixel rectangle.
        if (tpl_ && ctl->nId > 0 && !tpl_->control(ctl->nId) && ctl->nBottom == 0 &&
            ctl->nRight == 0) {
            stopProgram("Control " + std::to_string(ctl->nId) + " not found in " + cResName);
        } else {
            ctl->create(d, QRect(ctl->nLeft, ctl->nTop, ctl->nRight - ctl->nLeft,
                                 ctl->nBottom - ctl->nTop));
        }
    }
}

void TDialog::center() {
    QWidget* d = hWnd;
    QRect area;
    // lCenterInWnd centres over the owner's window frame; otherwise the primary screen's free area
    // is used; with neither, the dialog stays where it is.
    if (lCenterInWnd && oWnd && oWnd->hWnd)
        area = oWnd->hWnd->window()->frameGeometry();
    else if (QScreen* s = QApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isEmpty()) return;
    d->move(area.center() - QPoint(d->width() / 2, d->height() / 2));
}

void TDialog::focusFirst() {
    if (!hWnd) return;
    // The first control that takes the Tab focus, as the posted Tab does.
    for (QWidget* w = hWnd->nextInFocusChain(); w && w != hWnd; w = w->nextInFocusChain()) {
        if (w->isEnabled() && w->isVisibleTo(hWnd) && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

int TDialog::Activate(bool centered, bool modal) {
    lCentered = centered;
    lModal = modal;
    nResult = 0;
    ending_ = false;
    // A dialog already open is only raised; the result reset above is returned.
    if (hWnd) {  // already open (non-modal): bring it forward
        hWnd->raise();
        return nResult;
    }
    // A modal dialog gives the activation and the focus back to the window it opened over.
    std::optional<ModalReturn> giveBack;
    if (modal) giveBack.emplace();
    build();
    if (lCentered || lCenterInWnd) center();
    if (bStart) bStart();
    QDialog* d = qDialog();
    if (modal) d->setWindowModality(Qt::ApplicationModal);
    d->show();
    if (bInit) bInit();
    evalWhens();
    // As the Tab posted on opening: processed after init and the when conditions.
    focusFirst();
    if (!modal) return nResult;
    // The dialog may be deleted while exec() runs, so onClosed() and the deletion happen only if
    // it still exists.
    QPointer<QDialog> guard(d);
    d->exec();
    if (guard) {
        onClosed();
        delete guard.data();
    }
    return nResult;
}

bool TDialog::End(int result) {
    // Refuses when the dialog is not open or already ending. Refuses again while bValid runs, so a
    // call made from inside bValid returns false.
    if (!hWnd || ending_) return false;
    if (lValidating) return false;
    if (bValid) {
        lValidating = true;
        bool ok = bValid();
        lValidating = false;
        if (!ok) return false;
        // bValid may already have closed the dialog; that still counts as ended.
        if (!hWnd) return true;
    }
    // Set before the commits, so an End() reached from a commit or a focus callback returns false.
    ending_ = true;
    nResult = result;
    // Closing takes the focus away: the field being edited writes its text back.
    for (auto* c : aControls) c->commit();
    auto* d = dynamic_cast<DialogWidget*>(hWnd.data());
    if (d) d->closingForGood = true;
    // For a modal dialog, done() ends exec() in Activate(), which then runs onClosed() and deletes
    // the widget. A non-modal dialog is cleaned up here and deleted later.
    if (lModal) {
        d->done(result);
    } else {
        QPointer<QWidget> w = hWnd;
        onClosed();
        if (w) {
            w->hide();  // gone now: nothing may take it as a parent before it is deleted
            w->deleteLater();
        }
    }
    return true;
}

void TDialog::onClosed() {
    for (auto* c : aControls) c->detach();
    plain_.clear();
    hWnd = nullptr;
}

TControl* ITEM(TWindow& dialog, int id) {
    // The first control registered with that number wins; with none, the result is nullptr.
    for (auto* c : dialog.aControls)
        if (c->nId == id) return c;
    return nullptr;
}

TControl* CTL(TWindow& dialog, const std::string& name) {
    // An empty name never matches, even a control whose cVarName is empty.
    for (auto* c : dialog.aControls)
        if (!name.empty() && c->cVarName == name) return c;
    return nullptr;
}

TControl* CTL(TWindow& dialog, int position) {
    // Positions count from 1 in registration order: 1 is the first control added, and 0 or past
    // the end gives nullptr.
    if (position < 1 || position > static_cast<int>(dialog.aControls.size())) return nullptr;
    return dialog.aControls[position - 1];
}

void setWindowAside(QWidget* window) {
    assert(window && window->isWindow());
    // The property must be set before hide(), so DialogWidget::setVisible hides the window without
    // ending its modal loop.
    window->setProperty(kSetAsideProperty, true);
    window->hide();
}

void bringWindowBack(QWidget* window) {
    assert(window && window->isWindow());
    window->show();
    // Cleared only after show(), so a later hide closes the dialog as usual.
    window->setProperty(kSetAsideProperty, false);
}

}  // namespace velt
