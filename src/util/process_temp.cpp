// The per-process temporary folder. The folder is made with mkdtemp (mode 0700, never through
// an existing name) and then held with an exclusive flock on its descriptor; another process
// asks for the same lock without waiting to tell a live folder from a leftover. Folders are kept
// per base folder and per process id, so a forked child never shares its parent's.
#include "util/process_temp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "util/failure.h"

namespace velt {

namespace {

constexpr const char* kFolderPrefix = "\x7FVELT";

struct OwnFolder {
    std::string path;  // with a trailing '/'
    int fd = -1;       // held open (and locked) for the life of the process
};

struct Folders {
    std::mutex mutex;
    pid_t owner = 0;
    std::map<std::string, OwnFolder> byBase;
};

Folders& folders() {
    static Folders f;
    return f;
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

[[noreturn]] void raiseCreate(const std::string& folder, int err) {
    Failure f;
    f.genCode = gen::kCreate;
    f.subSystem = "VELT";
    f.osCode = osCodeFromErrno(err);
    f.description = std::strerror(err);
    f.fileName = folder;
    f.operation = "creazione della cartella temporanea";
    Failure copy = f;
    raiseFailure(std::move(f));
    throw FailureError(std::move(copy));
}

// Makes and locks a new folder under `base`; errno on failure.
int makeFolder(const std::string& base, OwnFolder& out) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string pattern = base + "/" + kFolderPrefix + "XXXXXX";
        if (!::mkdtemp(pattern.data())) return errno;
        int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return errno;
        struct stat st {};
        // Another start-up's clean-up may have taken it between mkdtemp and the lock.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        out.path = pattern + "/";
        out.fd = fd;
        return 0;
    }
    return EAGAIN;
}

// Deletes the files of an open folder (not following links) and then the folder.
void removeFolder(const OwnFolder& folder) {
    int fd = ::dup(folder.fd);
    if (fd >= 0) {
        if (DIR* dir = ::fdopendir(fd)) {
            while (dirent* entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
            }
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    ::rmdir(withoutTrailingSlash(folder.path).c_str());
}

}  // namespace

std::string systemTempFolder() {
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value && *value) return withoutTrailingSlash(value);
    }
    return "/tmp";
}

std::string processTempFolder(const std::string& base) {
    const std::string under = withoutTrailingSlash(base.empty() ? systemTempFolder() : base);
    Folders& all = folders();
    std::lock_guard<std::mutex> hold(all.mutex);
    if (all.owner != ::getpid()) {
        // A forked child: the parent's folders and their locks stay the parent's.
        for (auto& [key, folder] : all.byBase) ::close(folder.fd);
        all.byBase.clear();
        all.owner = ::getpid();
    }
    auto it = all.byBase.find(under);
    if (it != all.byBase.end()) return it->second.path;
    OwnFolder made;
    if (int err = makeFolder(under, made)) raiseCreate(under, err);
    all.byBase.emplace(under, made);
    return made.path;
}

std::string madeProcessTempFolder(const std::string& base) {
    const std::string under = withoutTrailingSlash(base.empty() ? systemTempFolder() : base);
    Folders& all = folders();
    std::lock_guard<std::mutex> hold(all.mutex);
    if (all.owner != ::getpid()) return {};
    auto it = all.byBase.find(under);
    return it == all.byBase.end() ? std::string() : it->second.path;
}

int createTempFile(const std::string& name, std::string& path, const std::string& base) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        errno = EINVAL;
        return -1;
    }
    path = processTempFolder(base) + name;
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool tempFolderInUse(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // drops the lock taken just now, if any
    return inUse;
}

void removeProcessTempFolders() {
    Folders& all = folders();
    std::lock_guard<std::mutex> hold(all.mutex);
    if (all.owner != ::getpid()) return;
    for (auto& [key, folder] : all.byBase) {
        removeFolder(folder);
        ::close(folder.fd);
    }
    all.byBase.clear();
}

}  // namespace velt
