/*
 * Shows a wait box while the caller does long work without running an event loop. New opens either
 * a plain WaitDialog with icon, text and an optional progress bar, or a print-form TDialog with a
 * page counter. It then disables the owner window and sets the wait cursor. SetMsg, SetPos and
 * SetPage change the box and force an immediate paint, and End, which the destructor also calls,
 * re-enables the owner, restores the cursor, lets the dialog close and hands the keyboard back.
 */
#include "ui/msgbox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/dialog_frame.h"
#include "ui/font.h"
#include "ui/qtext.h"
#include "ui/statics.h"
#include "ui/window.h"

namespace velt {
namespace {

// The ordinary wait box: refuses every close but the one End makes.
class WaitDialog : public QDialog {
  public:
    explicit WaitDialog(QWidget* parent) : QDialog(parent) {}
    bool ending = false;
    // Escape and cancel reach reject, which does nothing until End sets ending.
    void reject() override {
        if (ending) QDialog::reject();
    }

  protected:
    void closeEvent(QCloseEvent* e) override {
        if (ending)
            QDialog::closeEvent(e);
        else
            e->ignore();
    }
    // Escape is swallowed before QDialog's own handler would call reject.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) return;
        QDialog::keyPressEvent(e);
    }
};

// The same font sizes the box in MaxWidth and draws its text, so the measured width matches what
// is shown.
QFont waitFont() {
    return TFont::New(GETSYSFONT(), 0, -15).qFont();
}

// CRLF becomes LF and each line is cut to 1024 characters: "a\r\nb" gives ["a", "b"], and empty
// text gives one empty line.
std::vector<QString> linesOf(const std::string& text) {
    std::vector<QString> lines;
    QString all = qs(text);
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& l : all.split('\n')) lines.push_back(l.left(1024));
    if (lines.empty()) lines.push_back(QString());
    return lines;
}

// Puts the box on the screen, painted, before the caller's long work goes on: a window shown
// is painted only once the window manager has mapped it and an event loop runs, and the work
// that follows a wait box runs none. Waits for the mapping a bounded time.
constexpr int kMapWaitMs = 1000;
void paintNow(QWidget* box) {
    if (!box) return;
    QWindow* window = box->windowHandle();
    QElapsedTimer waited;
    waited.start();
    // Only non-input events are processed, in slices of up to 10 ms, so clicks and keys are not
    // acted on during the wait; without a native window the loop is skipped.
    while (window && !window->isExposed() && waited.elapsed() < kMapWaitMs)
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    box->repaint();
    QGuiApplication::sync();
}

// Centres on the primary screen's available area: an area of 1920x1040 has centre (959, 519), so a
// 400x200 box moves to (759, 419).
void centerOnScreen(QWidget* w) {
    if (QScreen* s = QApplication::primaryScreen()) {
        QRect area = s->availableGeometry();
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}

}  // namespace

int TMsgBox::MaxWidth(const std::string& text) const {
    // Empty text gets a 100-pixel default; otherwise the widest line is measured in the wait font.
    if (text.empty()) return 100;
    QFontMetrics fm(waitFont());
    int widest = 0;
    for (const QString& l : linesOf(text)) widest = std::max(widest, fm.horizontalAdvance(l));
    return widest;
}

std::unique_ptr<TMsgBox> TMsgBox::New(const WaitBoxSpec& spec) {
    std::unique_ptr<TMsgBox> box(new TMsgBox);
    // The owner is whatever window is active when the box opens.
    box->hWnd_ = activeOwner();
    if (spec.printForm)
        box->openPrintForm(spec);
    else
        box->openOrdinary(spec);
    if (box->hWnd_ && box->hWnd_ != box->oDlg()) {
        box->hWnd_->setEnabled(false);
        // A window inherits its owner's disabling: the box itself stays enabled, so that its
        // texts are drawn in the normal colour and not in the disabled grey.
        if (box->oDlg()) box->oDlg()->setEnabled(true);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The flag makes End restore the override cursor exactly once.
    box->cursorSet_ = true;
    return box;
}

// Size comes from the text: with two lines, a 200 px text width, a 20 px line height and a
// progress bar, lines becomes 3 and width 205. That gives a 315x160 box, a 225x60 label and the
// progress bar at y 87, 270 px wide.
void TMsgBox::openOrdinary(const WaitBoxSpec& spec) {
    QFont font = waitFont();
    QFontMetrics fm(font);
    int chrHeight = fm.height();
    int lines = spec.text.empty() ? 1 : static_cast<int>(linesOf(spec.text).size());
    int width = MaxWidth(spec.text);
    if (spec.hasProgress) {
        ++lines;
        width += 5;
    }
    auto* d = new WaitDialog(hWnd_);
    dlg_ = d;
    // Not deleted on close, because End deletes the dialog itself.
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    d->setFont(font);
    d->setWindowTitle(qs(spec.caption));
    // A title hint under CustomizeWindowHint gives a title bar with no close button.
    d->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    keepDialogFrame(d);
    d->setCursor(Qt::WaitCursor);
    int boxWidth = width + 110;
    int boxHeight = (lines + 5) * chrHeight;
    d->setFixedSize(boxWidth, boxHeight);
    auto* icon = new QLabel(d);
    icon->setPixmap(d->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setGeometry(20, 25, 32, 32);
    text_ = new QLabel(d);
    text_->setObjectName(QStringLiteral("waitText"));
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setGeometry(65, 25, width + 20, lines * chrHeight);
    shownText_ = spec.text;
    text_->setText(linesOf(spec.text).size() ? qs(spec.text).replace("\r\n", "\n") : QString());
    if (spec.hasProgress) {
        prg_ = new QProgressBar(d);
        prg_->setTextVisible(false);
        prg_->setRange(spec.low, spec.high);
        prg_->setValue(spec.low);
        prg_->setGeometry(15, boxHeight - 73, boxWidth - 45, 20);
    }
    centerOnScreen(d);
    d->show();
    d->raise();
    paintNow(d);
}

void TMsgBox::openPrintForm(const WaitBoxSpec& spec) {
    printDlg_ =
        std::make_unique<TDialog>("PRINTDLG", spec.caption.empty() ? "Attendere" : spec.caption);
    TDialog& pd = *printDlg_;
    TBtnBmp::ReDefine(101, pd, "PRINT", "", {});
    // The counter reads page_ each time it refreshes; the dialog is owned by this box, so the
    // captured pointer outlives it.
    TSay::ReDefine(102, pd, [this] { return Value(std::to_string(page_)); });
    TButton* cancel = TButton::ReDefine(201, pd, {});
    // Escape and Alt+F4 are refused: only End closes the box.
    pd.bValid = [this] { return printEnding_; };
    pd.bInit = [&pd, cancel] {
        cancel->Hide();
        // Hides the cancel button and shrinks the dialog by 33 px to drop the space it used.
        if (QDialog* d = pd.qDialog()) d->setFixedSize(d->width(), d->height() - 33);
    };
    pd.Activate(true, false);
    dlg_ = pd.qDialog();
    if (dlg_) {
        dlg_->setCursor(Qt::WaitCursor);
        centerOnScreen(dlg_);
        paintNow(dlg_);
    }
}

TMsgBox::~TMsgBox() {
    End();
}

void TMsgBox::End() {
    // A QPointer reads as null if the owner is destroyed while events are processed below.
    QPointer<QWidget> owner = hWnd_;
    if (hWnd_) hWnd_->setEnabled(true);
    hWnd_ = nullptr;
    if (cursorSet_) {
        QApplication::restoreOverrideCursor();
        cursorSet_ = false;
    }
    QApplication::processEvents();
    if (printDlg_) {
        // Must be set before End(2), because bValid refuses the close until then.
        printEnding_ = true;
        printDlg_->End(2);
        printDlg_.reset();
    } else if (auto* d = static_cast<WaitDialog*>(dlg_.data())) {
        // Without ending set, close would be ignored by the dialog's own overrides.
        d->ending = true;
        d->close();
        delete d;
    }
    // Everything is cleared, so a second End, such as the destructor's after an explicit call,
    // only processes events.
    dlg_ = nullptr;
    shownText_.clear();
    // The window the box stood over takes the keyboard again.
    if (owner && owner->isVisible() && QApplication::activeWindow() != owner)
        owner->activateWindow();
}

// The old width comes from shownText_, and the box is resized and recentred only when the widest
// line changes. The height set at opening is kept, so added lines get no extra room.
void TMsgBox::SetMsg(const std::string& text) {
    if (!text_ || !dlg_) return;
    int oldWidth = MaxWidth(shownText_);
    int newWidth = MaxWidth(text);
    shownText_ = text;
    text_->setText(qs(text).replace("\r\n", "\n"));
    if (newWidth != oldWidth) {
        int boxWidth = newWidth + 108;
        dlg_->setFixedSize(boxWidth, dlg_->height());
        text_->resize(newWidth + 20, text_->height());
        centerOnScreen(dlg_);
        if (prg_) prg_->setGeometry(15, dlg_->height() - 73, boxWidth - 45, 20);
    }
    paintNow(dlg_);
}

void TMsgBox::SetPos(int position) {
    // Out-of-range positions are clamped to the bar's range rather than refused.
    if (prg_) prg_->setValue(std::clamp(position, prg_->minimum(), prg_->maximum()));
}

void TMsgBox::SetPage(int page) {
    page_ = page;
    nPag = page;
    // The counter is refreshed only for the print form, and the paint is forced so the new page
    // shows during the caller's work.
    if (printDlg_)
        if (TControl* counter = ITEM(*printDlg_, 102)) counter->Refresh();
    paintNow(dlg_);
}

QWidget* TMsgBox::oDlg() const {
    return dlg_.data();
}
QProgressBar* TMsgBox::oPrg() const {
    return prg_.data();
}
QLabel* TMsgBox::textLabel() const {
    return text_.data();
}

}  // namespace velt
