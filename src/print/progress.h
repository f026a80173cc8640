// The progress window of a printer object (template PRINTDLG): the page being produced and an
// "&Annulla" button that asks the printer to stop. Non-modal; Escape does not close it.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace velt {

class TDialog;

class PrintProgress {
  public:
    // Opens the window centred, titled with the document name; onCancel runs on "Annulla".
    PrintProgress(const std::string& cDocument, std::function<void()> onCancel);
    ~PrintProgress();
    PrintProgress(const PrintProgress&) = delete;
    PrintProgress& operator=(const PrintProgress&) = delete;

    void SetPage(int nPage);
    int page() const { return page_; }
    // Closes the window (also done by the destructor).
    void Close();
    TDialog* dialog() const { return dlg_.get(); }

  private:
    std::unique_ptr<TDialog> dlg_;
    int page_ = 0;
    bool closing_ = false;
};

}  // namespace velt
