/*
 * Holds the dialog's closing check and the control helpers around it. VALIDCLOSE tells a confirmed
 * close from a cancel by the Cargo value. On confirm it commits every control, then walks them in
 * order and stops at the first failure. fail shows the message while a FailureMark draws a red
 * line under the control, then returns the focus to that control. CGETFILE builds a FileRequest
 * and hands it to the prompt's chooseFile.
 */
#include "ui/valid.h"

#include <QApplication>

#include "ui/combobox.h"
#include "ui/get.h"
#include "util/messages.h"
#include "util/prompt.h"

namespace velt {

// Walks up from the focused widget, so focus held by an inner widget still maps to the control
// whose widget contains it; the innermost match wins.
TControl* focusedControl(TWindow& window) {
    QWidget* f = QApplication::focusWidget();
    for (; f; f = f->parentWidget())
        for (auto* c : window.aControls)
            if (c->hWnd && c->hWnd == f) return c;
    return nullptr;
}

namespace {

// The red one-pixel line under a control while its message shows.
class FailureMark {
  public:
    explicit FailureMark(TControl& c) {
        // Without a widget or a parent no mark is made, and the destructor then has nothing to
        // delete or repaint.
        if (!c.hWnd || !c.hWnd->parentWidget()) return;
        parent_ = c.hWnd->parentWidget();
        QRect g = c.hWnd->geometry();
        // strip_ is two pixels tall, covering the one-pixel mark and the row below it; the parent
        // repaints it once the mark is gone.
        strip_ = QRect(g.left(), g.top() + g.height(), g.width(), 2);
        mark_ = new QWidget(parent_);
        mark_->setObjectName(QStringLiteral("validMark"));
        mark_->setAutoFillBackground(true);
        QPalette pal = mark_->palette();
        pal.setColor(QPalette::Window, QColor(255, 0, 0));
        mark_->setPalette(pal);
        mark_->setGeometry(g.left(), g.top() + g.height(), std::max(1, g.width() - 1), 1);
        mark_->show();
        mark_->raise();
        // repaint draws the mark at once instead of waiting for the event loop.
        mark_->repaint();
    }
    ~FailureMark() {
        // The QPointer is null if the parent has already destroyed the mark, so nothing is deleted
        // twice.
        delete mark_.data();
        if (parent_) parent_->update(strip_);
    }
    FailureMark(const FailureMark&) = delete;
    FailureMark& operator=(const FailureMark&) = delete;

  private:
    QPointer<QWidget> parent_;
    QPointer<QWidget> mark_;
    QRect strip_;
};

bool fail(TControl& c, const std::string& message) {
    {
        FailureMark mark(c);
        POPMSG(message, msg::kInfo);
    }
    c.SetFocus();
    return false;
}

}  // namespace

bool VALIDCLOSE(TDialog& dlg, bool lAskIfChanged) {
    // Only a numeric Cargo of 1 counts as confirmed; anything else is treated as a cancel.
    bool confirmed = dlg.Cargo.isNumber() && dlg.Cargo.num() == 1;
    // The control that had the focus: the last one that is not a push button.
    TControl* focused = focusedControl(dlg);
    // If the focus is on a push button (the one just pressed), the dialog's oCtlFocus is used
    // instead.
    if (!focused || focused->isPushButton()) focused = dlg.oCtlFocus;
    if (!confirmed) {
        // No question is asked when asking is off or nothing was modified.
        if (!lAskIfChanged || !dlg.lModify) return true;
        if (POPMSG(std::string("Annullo le modifiche?"), msg::kYesNoDefaultNo).logical())
            return true;
        if (focused) focused->SetFocus();
        return false;
    }
    // Cleared before any check, so a close attempt after a failed check is no longer taken as
    // confirmed.
    dlg.Cargo = Value();
    // The focused control finishes its editing (the others wrote back when they lost it).
    if (focused) focused->commit();
    // The walk runs over a copy, so it is unaffected if aControls changes during the commits.
    std::vector<TControl*> controls = dlg.aControls;
    for (TControl* c : controls) c->commit();
    for (TControl* c : controls) {
        if (c->isStatic()) continue;
        if (auto* combo = dynamic_cast<TComboBox*>(c); combo && !combo->editable())
            combo->takeShownText();
        if (!c->whenOk()) continue;
        // Disabled controls are not checked.
        if (c->hWnd && !c->hWnd->isEnabled()) continue;
        if (auto* get = dynamic_cast<TGet*>(c)) {
            if (get->hasBadDate()) return fail(*c, "Data non valida.");
            if (get->hasTooBigNumber()) return fail(*c, "Numero troppo grande.");
        }
        if (!c->checkValidRule()) return fail(*c, "Campo non valido.");
    }
    return true;
}

void CTLDISABLE(TControl& control) {
    if (auto* combo = dynamic_cast<TComboBox*>(&control)) combo->clear();
    control.Disable();
}

std::string CGETFILE(const std::string& cFilter, const std::string& cTitle, int nFilter,
                     const std::string& cFolder, bool lSave, const std::string& cProposed,
                     int* nChosenFilter) {
    FileRequest request;
    request.filter = cFilter;
    request.title = cTitle;
    request.save = lSave;
    request.defaultName = cProposed;
    if (!cFolder.empty()) {
        // The folder takes precedence, and a proposed name is joined with a single '/': "/home/a"
        // and "x.txt" give "/home/a/x.txt". A folder alone is opened as a directory.
        request.defaultName = cFolder;
        if (!cProposed.empty())
            request.defaultName += (cFolder.back() == '/' ? "" : "/") + cProposed;
    }
    request.filterIndex = nFilter;
    auto chosen = prompt().chooseFile(request);
    // Unless the dialog reported a filter number above 0, the filter the caller asked for is given
    // back.
    if (nChosenFilter) *nChosenFilter = request.chosenFilter > 0 ? request.chosenFilter : nFilter;
    if (!chosen) return {};
    std::string path = *chosen;
    // The path is cut to 512 bytes.
    if (path.size() > 512) path.resize(512);
    return path;
}

}  // namespace velt
