// PDF documents of recorded pages, through Qt's PDF output: text stays text, fonts are embedded
// once per document.
#pragma once

#include <QPageLayout>
#include <QSize>
#include <optional>
#include <string>
#include <vector>

namespace velt {

// Asks for a PDF file to write (save dialog "Salva in", filter "File PDF (*.pdf)", proposed
// name document + ".pdf"), adds ".pdf" when the name does not end so in any case, and asks
// before replacing an existing file. Nothing when the user gives up.
std::optional<std::string> askPdfFileName(const std::string& cDocument);

// Writes the page files, recorded on pages of `pageSize` pixels laid out as `layout`, as one
// PDF document. False when the file cannot be written.
bool writePdf(const std::string& file, const std::string& cDocument,
              const std::vector<std::string>& pageFiles, const QPageLayout& layout,
              const QSize& pageSize);

}  // namespace velt
