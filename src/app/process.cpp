#include "app/process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "app/deferror.h"
#include "data/access.h"
#include "data/backup.h"
#include "data/engine/file_switch.h"
#include "data/engine/settings.h"
#include "data/engine/work_areas.h"
#include "data/files.h"
#include "data/semaphore.h"
#include "users/users.h"
#include "util/current_user.h"
#include "util/date.h"
#include "util/process_temp.h"

namespace velt {
namespace fs = std::filesystem;

namespace {
constexpr char kTempMark = '\x7F';

bool isLeftoverName(const fs::path& p) {
    std::string name = p.filename().string();
    return !name.empty() && name[0] == kTempMark;
}

// The entries of a folder in name order (listing order is not defined), nothing on failure.
std::vector<fs::directory_entry> entriesOf(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path() < b.path(); });
    return entries;
}

bool& exitDone() {
    static bool done = false;
    return done;
}
}  // namespace

fs::path tempFolder() {
    return fs::path(systemTempFolder());
}

void removeLeftoverFiles(const fs::path& folder) {
    // A switch of table files that a stop cut short is finished first: its journal names new
    // files that are still needed.
    engine::recoverSwitches(folder.string());
    for (const auto& entry : entriesOf(folder)) {
        std::error_code ec;
        // A file another running station is building (it holds it in use) is no leftover.
        if (isLeftoverName(entry.path()) && !entry.is_directory(ec) &&
            !engine::isFileInUse(entry.path().string()))
            fs::remove(entry.path(), ec);
    }
}

void removeLeftoverFolders(const fs::path& folder) {
    for (const auto& entry : entriesOf(folder)) {
        std::error_code ec;
        if (!isLeftoverName(entry.path()) || !entry.is_directory(ec) || entry.is_symlink(ec))
            continue;
        // The temporary folder of another running copy of the program is no leftover.
        if (tempFolderInUse(entry.path().string())) continue;
        // Every entry is tried as a file: a subfolder cannot be deleted that way and stops the
        // clean-up like any other file that cannot be deleted. A file another running station
        // holds open exclusively (the "USER" file of its sign-in) cannot be deleted either: on
        // Linux the deletion itself would succeed and pull a live work folder away.
        for (const auto& inner : entriesOf(entry.path())) {
            std::error_code removeError;
            const bool held = engine::isFileInUse(inner.path().string());
            bool gone = held || (inner.is_directory(removeError) && !inner.is_symlink(removeError))
                            ? false
                            : fs::remove(inner.path(), removeError);
            if (!gone) break;
        }
        fs::remove(entry.path(), ec);
    }
}

void initProcess() {
    // 1. Every failure not handled where it happens goes to the failure handler, which first
    // lets go of the station semaphore so no other station waits while its message is read.
    installFailureHandler();
    setNetworkLockRelease(SUNLOCK);
    // 2-3. The table engine: lock scheme 4, memo files ".DBT", deleted rows hidden, upper-case
    // file names, dates "dd/mm/yyyy" with four-digit years and two-digit years from 1980 (the
    // one date form Date itself knows).
    engine::Settings& tables = engine::settings();
    tables.lockScheme = 4;
    tables.memoExtension = ".DBT";
    tables.deletedHidden = true;
    tables.upperCaseNames = true;
    tables.dateFormat = "dd/mm/yyyy";
    tables.epoch = Date::kEpoch;
    // 4. Nobody has signed in: "USER" at the administrator level. A sign-in that cannot go on
    // ends the program as any other quit does; a restore rebuilds the users index.
    resetCurrentUser();
    setProgramEnd([] { quitProgram(); });
    setUsersIndexRebuild([] { USRCONFIG(false, true); });
    // 5-6. Temporary files and user work folders left by earlier runs.
    std::error_code ec;
    fs::path here = fs::current_path(ec);
    if (!ec) removeLeftoverFiles(here);
    removeLeftoverFolders(tempFolder());
    exitDone() = false;
}

void exitProcedure() {
    if (exitDone()) return;
    exitDone() = true;
    // 1. Every open table is closed and the temporary view index files are deleted, with the
    // process's temporary folder.
    CLOSEALL();
    removeProcessTempFolders();
    // 2. A signed-in user's marker file, work folder and ".USR" file; nothing without a sign-in.
    signOut();
}

void quitProcess(int code) {
    exitProcedure();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace velt
