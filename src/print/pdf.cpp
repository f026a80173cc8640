// Saving the recorded pages as a PDF, then opening it or handing it to the mail program.
// The file for the mail lands in the process's own temporary folder; when the mail program
// took it, it stays there until the program ends (the mail program reads the attachment when
// the message is sent, after the hand-over returns), otherwise it is deleted at once.
#include "print/pdf.h"

#include <unistd.h>

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <cassert>
#include <filesystem>

#include "print/external.h"
#include "print/mail.h"
#include "print/page_files.h"
#include "print/printer.h"
#include "print/printers.h"
#include "ui/qtext.h"
#include "util/marker.h"
#include "util/messages.h"
#include "util/prompt.h"

namespace velt {
namespace fs = std::filesystem;

namespace {
// Compares the last four characters without regard to case, so "Report.PDF" passes. A name shorter
// than four characters never passes: "a.pd" has the tail "a.pd", which is not ".pdf".
bool endsWithPdf(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".pdf";
}
}  // namespace

std::optional<std::string> askPdfFileName(const std::string& cDocument) {
    FileRequest request;
    request.filter = "File PDF (*.pdf)|*.pdf";
    request.title = "Salva in";
    std::error_code ec;
    // With an error code, current_path returns an empty path on failure instead of throwing, so
    // the proposal falls back to the bare document name plus ".pdf".
    request.defaultName = (fs::current_path(ec) / (cDocument + ".pdf")).string();
    request.save = true;
    request.askOverwrite = false;  // asked below, once, in the program's own words
    std::optional<std::string> file = prompt().chooseFile(request);
    // An empty name counts as giving up, just like a cancelled dialog.
    if (!file || file->empty()) return std::nullopt;
    // The suffix is added before the existence test, so the overwrite question is about the file
    // that will actually be written.
    if (!endsWithPdf(*file)) *file += ".pdf";
    if (fs::exists(*file, ec)) {
        Value yes = POPMSG("Il file " + *file + " gi\xE0 esiste. Lo sovrascrivo?", msg::kOkCancel);
        if (!yes.logical()) return std::nullopt;
    }
    return file;
}

bool writePdf(const std::string& file, const TPrinter& source) {
    assert(source.device());
    // The PDF takes the recording device's page layout and the source's replay resolution, so the
    // replayed fonts keep their proportions on each page.
    const QPageLayout layout = source.device()->pageLayout();
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(QString::fromLocal8Bit(file.c_str()));
    pdf.setResolution(source.replayDpi());
    pdf.setPageLayout(layout);
    pdf.setDocName(qs(source.cDocument));
    pdf.setCreator(QStringLiteral("VELT - Gestione Solarium"));
    pdf.setFullPage(false);
    QPainter painter;
    if (!painter.begin(&pdf)) return false;
    // With setFullPage(false) the painter's origin is the printable area's corner. Each recorded
    // page is scaled into that area's pixel size at the PDF's resolution.
    const QRect target = pdf.pageLayout().paintRectPixels(pdf.resolution());
    for (size_t page = 0; page < source.aMeta.size(); ++page) {
        // begin() has already opened the first page, so a new page is started only before the
        // second and later ones.
        if (page > 0) pdf.newPage();
        source.PlayPage(painter, page, QRectF(0, 0, target.width(), target.height()));
    }
    // end() finishes the file. An empty or unreadable result still counts as a failed write.
    if (!painter.end()) return false;
    QFile check(QString::fromLocal8Bit(file.c_str()));
    return check.open(QIODevice::ReadOnly) && check.size() > 0;
}

bool TPrinter::SavePDF(std::string cFile, bool lFromPreview, std::optional<bool> lMail) {
    if (!hDC) return false;
    // Outside the preview, the window is closed and an open page is finished first, so the last
    // page is in aMeta before writing.
    if (!lFromPreview) {
        CloseWnd();
        if (pageOpen_) EndPage();
    }
    // lMail selects what follows the save: true hands the file to the mail program, false opens it
    // with xdg-open, and unset only saves it.
    const bool mail = lMail.value_or(false);
    if (cFile.empty()) {
        if (mail) {
            // The old file of the same name is removed first, so a write that leaves no output
            // cannot pass the existence and size test in writePdf.
            cFile = (pageFileFolder() / (cDocument + ".pdf")).string();
            ::unlink(cFile.c_str());
        } else {
            std::optional<std::string> chosen = askPdfFileName(cDocument);
            if (!chosen) return false;
            cFile = *chosen;
        }
    }
    POPMSG("Generazione PDF in corso...");
    bool written = writePdf(cFile, *this);
    POPMSG();
    if (!written) {
        POPMSG("Impossibile scrivere il file " + cFile + ".", msg::kInfo);
        return false;
    }
    if (mail) {
        bool handedOver = false;
        // In a shared installation Thunderbird is started detached. Being started counts as handed
        // over; the path sits in single quotes inside the compose argument.
        if (externalMailProgram()) {
            handedOver = externalPrograms().startDetached(
                "thunderbird", {"-compose", "attachment='" + cFile + "'"});
        } else {
            // The document name is the subject and the PDF the only attachment, with no
            // recipients. A return code of 0 is the only answer that keeps the file.
            TMail message(cDocument, "", {}, {}, {{cFile, fs::path(cFile).filename().string()}});
            message.Activate();
            handedOver = message.nRetCode == 0;
        }
        // A file the mail program did not take is deleted at once.
        if (!handedOver) ::unlink(cFile.c_str());
    } else if (lMail.has_value()) {
        externalPrograms().startDetached("xdg-open", {cFile});
    }
    return true;
}

}  // namespace velt
