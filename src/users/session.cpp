// The signed-in user's session: its name, the work folder under TEMP with the "USER" file held
// open with an exclusive share lock for the whole run (other stations' start-up clean-up sees the
// hold and leaves a live folder alone), the ".USR" marker of the data folder, and the sign-out
// that undoes them at exit. On Linux an open file does not stop its deletion, so the hold is the
// same open-file-description lock the table engine takes for an exclusive open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "data/access.h"
#include "data/engine/lock_scheme.h"
#include "data/files.h"
#include "data/semaphore.h"
#include "users/users.h"
#include "util/current_user.h"
#include "util/failure.h"
#include "util/process_temp.h"

namespace velt {

namespace {

constexpr const char* kHeldFile = "USER";
constexpr const char* kMarkerExtension = ".USR";

struct Session {
    int handle = -1;
    std::string folder;
};

Session& session() {
    static Session s;
    return s;
}

ProgramEnd& programEnd() {
    static ProgramEnd end;
    return end;
}

// Creates the work folder named `proposed` under TEMP, or under a fresh name when a station
// sharing this TEMP folder took that one in the same hundredth of a second. Empty on failure.
std::string createWorkFolder(const std::string& proposed, int& err) {
    const std::string temp = systemTempFolder();
    std::string name = proposed;
    for (int tries = 0; tries < 100; ++tries) {
        const std::string folder = temp + "/" + name;
        if (::mkdir(folder.c_str(), 0700) == 0) return folder;
        err = errno;
        if (err != EEXIST) return {};
        name = GETNEWFNAME();
    }
    return {};
}

// Creates the empty "USER" file of the folder and holds it exclusively; -1 on failure.
int holdFile(const std::string& folder, int& err) {
    const std::string path = folder + "/" + kHeldFile;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    struct flock hold {};
    hold.l_type = F_WRLCK;
    hold.l_whence = SEEK_SET;
    hold.l_start = static_cast<off_t>(engine::lockscheme::kShareOffset);
    hold.l_len = static_cast<off_t>(engine::lockscheme::kShareLength);
    if (::fcntl(fd, F_OFD_SETLK, &hold) != 0) {
        err = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

void failCreate(const std::string& path, int err) {
    Failure f;
    f.genCode = gen::kCreate;
    f.subSystem = "USERS";
    f.osCode = osCodeFromErrno(err);
    f.description = "creazione della cartella di lavoro";
    f.fileName = path;
    f.operation = "USER";
    raiseFailure(f);
    throw Abandon();
}

}  // namespace

ProgramEnd setProgramEnd(ProgramEnd end) {
    ProgramEnd old = std::move(programEnd());
    programEnd() = std::move(end);
    return old;
}

namespace users {

[[noreturn]] void endProgram() {
    if (programEnd()) programEnd()();
    // An installed end that returned would let a sign-in go on without a user: never allow it.
    std::exit(1);
}

}  // namespace users

const std::string& SETUSER() {
    return semaphoreUser();
}

const std::string& SETUSER(const std::string& cUser) {
    setSemaphoreUser(cUser);
    return semaphoreUser();
}

int SETHUSER() {
    return session().handle;
}

int SETHUSER(int nHandle) {
    session().handle = nHandle;
    return session().handle;
}

namespace users {

const std::string& workFolder() {
    return session().folder;
}

std::string startSession(const std::string& name, bool lOwnFolderName, bool lMarker) {
    int err = 0;
    const std::string folder = createWorkFolder(lOwnFolderName ? GETNEWFNAME() : name, err);
    if (folder.empty()) failCreate(systemTempFolder() + "/" + name, err);
    const int fd = holdFile(folder, err);
    if (fd < 0) {
        ::rmdir(folder.c_str());
        failCreate(folder + "/" + kHeldFile, err);
    }
    // Without a folder name of its own the sign-in name is the folder's, even when it changed.
    const std::string signedIn = lOwnFolderName ? name : namePart(folder);
    SETUSER(signedIn);
    SETHUSER(fd);
    session().folder = folder;
    currentUser().ACS_TEMP = folder + "/";
    SETTEMP(folder + "/");
    if (lMarker) {
        const std::string marker = upperAscii(signedIn) + kMarkerExtension;
        if (!fileExists(marker)) {
            const int m = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (m >= 0) ::close(m);
        }
    }
    return signedIn;
}

}  // namespace users

void signOut() {
    Session& s = session();
    if (SETUSER().empty()) return;
    if (s.handle >= 0) ::close(s.handle);
    s.handle = -1;
    if (!s.folder.empty()) DELETEDIR(s.folder, true);
    const std::string marker = upperAscii(SETUSER()) + kMarkerExtension;
    struct stat st {};
    if (::stat(marker.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        ::unlink(marker.c_str());
    s.folder.clear();
    SETTEMP("");
    SETUSER("");
}

}  // namespace velt
