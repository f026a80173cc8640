// PDF documents of recorded pages, through Qt's PDF output: text stays text, fonts are embedded
// once per document.
#pragma once

#include <QPageLayout>
#include <optional>
#include <string>

namespace velt {

// Asks for a PDF file to write (save dialog "Salva in", filter "File PDF (*.pdf)", proposed
// name document + ".pdf"), adds ".pdf" when the name does not end so in any case, and asks
// before replacing an existing file. Nothing when the user gives up.
std::optional<std::string> askPdfFileName(const std::string& cDocument);

class TPrinter;

// Writes the pages the printer recorded, laid out as its page, as one PDF document. False when
// the file cannot be written.
bool writePdf(const std::string& file, const TPrinter& source);

}  // namespace velt
