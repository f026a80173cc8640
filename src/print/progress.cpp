// The PRINTDLG window while pages are produced. The page label reads the counter each time it
// is refreshed; its closing check refuses every close but our own, so Escape and the close box
// leave it on screen and only "Annulla" (through the printer's cancel flag) stops the output.
#include "print/progress.h"

#include <QApplication>
#include <QDialog>

#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/statics.h"

namespace velt {

namespace {
constexpr int kIdPicture = 101;
constexpr int kIdPageNumber = 102;
constexpr int kIdCancel = 201;
}  // namespace

PrintProgress::PrintProgress(const std::string& cDocument, std::function<void()> onCancel) {
    dlg_ = std::make_unique<TDialog>("PRINTDLG", cDocument);
    TDialog& d = *dlg_;
    TBtnBmp::ReDefine(kIdPicture, d, "PRINT", "", {});
    TSay::ReDefine(kIdPageNumber, d, [this] { return Value(std::to_string(page_)); });
    TButton::ReDefine(kIdCancel, d, [cancel = std::move(onCancel)] {
        if (cancel) cancel();
    });
    d.bValid = [this] { return closing_; };
    d.Activate(true, false);
}

PrintProgress::~PrintProgress() {
    Close();
}

void PrintProgress::SetPage(int nPage) {
    page_ = nPage;
    if (dlg_ && dlg_->isOpen())
        if (TControl* counter = ITEM(*dlg_, kIdPageNumber)) counter->Refresh();
}

void PrintProgress::Close() {
    if (!dlg_) return;
    closing_ = true;
    if (dlg_->isOpen()) dlg_->End(2);
    dlg_.reset();
}

}  // namespace velt
