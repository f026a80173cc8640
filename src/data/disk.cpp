/*
 * Disk and file-use queries: the current folder, whether a drive or folder can be reached, whether
 * it has the free space asked for, and whether a table file is held open. On a negative answer
 * ISREADY and ISFULL call SUNLOCK before showing their message.
 */
#include "data/disk.h"

#include <unistd.h>

#include "data/engine/settings.h"
#include "data/engine/work_areas.h"
#include "data/files.h"
#include "data/semaphore.h"
#include "util/messages.h"

namespace velt {

std::string currentFolder() {
    char buffer[4096];
    // Falls back to "." when getcwd fails.
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

bool ISREADY(const std::string& cDrive, bool lMessage) {
    // An empty drive means the current one, which always counts as ready; ISFULL likewise never
    // finds it full.
    if (cDrive.empty()) return true;
    std::uint32_t bits = GETFILEATTRIBUTES(cDrive);
    // Ready only when the path exists and is a directory.
    if (bits != attr::kInvalid && (bits & attr::kDirectory)) return true;
    SUNLOCK();
    if (lMessage) POPMSG(std::string("Disco non pronto."), msg::kInfo);
    return false;
}

bool ISFULL(const std::string& cDrive, double nBytes) {
    if (cDrive.empty()) return false;
    // A drive that cannot be reached counts as full.
    if (!ISREADY(cDrive)) return true;
    if (DISKFREESPACE(cDrive) >= nBytes) return false;
    SUNLOCK();
    POPMSG(std::string("Spazio sul disco insufficiente."), msg::kInfo);
    return true;
}

bool NETUSED(const std::string& cFile) {
    std::string path = nativePath(cFile);
    // ".DBF" is added when the name part has no extension.
    if (CFILEEXT(namePart(path)).empty()) path += ".DBF";
    return fileHeldOpen(path);
}

bool fileHeldOpen(const std::string& path) {
    return engine::isFileInUse(engine::applyNameCase(path));
}

}  // namespace velt
