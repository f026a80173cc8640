// Page files: one recorded page as a QPicture file. Written through a file created exclusively
// (never over an existing name, never through a symbolic link); read back to be replayed at
// any scale onto a screen, a printer or a PDF.
#pragma once

#include <QPicture>
#include <QRect>
#include <filesystem>
#include <string>

class QPainter;

namespace velt {

// Where page files go: the user's work folder when one is set, else this process's own
// temporary folder (never the shared data folder).
std::filesystem::path pageFileFolder();
// The page file name of page n: 0x7F, the number, ".WMF".
std::string pageFileName(int nPage);

// Saves the picture to a new file at `path`; false when the file cannot be made.
bool writePageFile(const std::string& path, const QPicture& page);
// Loads a page file; an empty picture when it cannot be read.
QPicture readPageFile(const std::string& path);

// The resolution a device must have for a page file to replay with its fonts in proportion:
// QPicture rescales fonts by the target's resolution over its own, so replay targets (PDF,
// printers) are set to the picture's own resolution and the painter scales the rest. Being
// vector devices they lose nothing by it.
int pageReplayDpi();

// Plays `page`, recorded on a page of `pageSize` pixels, scaled into `target` on the painter.
void playPage(QPainter& painter, const QPicture& page, const QSize& pageSize, const QRectF& target);

}  // namespace velt
