// Recorded pages. A QPicture keeps the drawing commands (text as text, lines as lines), so a
// page replays sharply at any scale and prints as real text. Fonts are recorded in pixel sizes
// of the page device, which replay unchanged under the scaling the player sets.
#include "print/page_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QPainter>

#include "util/current_user.h"
#include "util/process_temp.h"

namespace velt {
namespace fs = std::filesystem;

fs::path pageFileFolder() {
    const std::string& userFolder = currentUser().ACS_TEMP;
    if (!userFolder.empty()) return fs::path(userFolder);
    return fs::path(processTempFolder()).parent_path();
}

std::string pageFileName(int nPage) {
    return "\x7F" + std::to_string(nPage) + ".WMF";
}

bool writePageFile(const std::string& path, const QPicture& page) {
    // A new file only: never over an existing name, never through a symbolic link.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    QPicture copy(page);
    bool ok = copy.save(&file);
    file.close();
    return ok;
}

QPicture readPageFile(const std::string& path) {
    QPicture page;
    QFile file(QString::fromLocal8Bit(path.c_str()));
    if (file.open(QIODevice::ReadOnly)) page.load(&file);
    return page;
}

int pageReplayDpi() {
    return QPicture().logicalDpiY();
}

void playPage(QPainter& painter, const QPicture& page, const QSize& pageSize,
              const QRectF& target) {
    if (pageSize.isEmpty()) return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / pageSize.width(), target.height() / pageSize.height());
    painter.drawPicture(0, 0, page);
    painter.restore();
}

}  // namespace velt
