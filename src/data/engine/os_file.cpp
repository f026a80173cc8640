/*
 * Wraps a POSIX descriptor with positioned reads and writes that retry on interruption,
 * open-file-description range locks, fsync tracking and renames. open, create, rename, unlink,
 * pread, pwrite, ftruncate and fsync go through one replaceable process-wide SystemCalls table,
 * while fstat, fcntl and close are called directly. Opening, renaming and removing return an errno
 * value. Reads, writes, size, sync and lock errors raise. unsynced_ is set by every write or
 * truncate and cleared by a successful fsync, so syncWrites skips fsync when nothing changed.
 */
#include "data/engine/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "data/engine/engine_failure.h"

namespace velt::engine {

// Each member forwards its arguments to the POSIX call of the same name and returns its result
// unchanged.
int SystemCalls::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t SystemCalls::pread(int fd, void* buffer, std::size_t size, off_t offset) {
    return ::pread(fd, buffer, size, offset);
}
ssize_t SystemCalls::pwrite(int fd, const void* buffer, std::size_t size, off_t offset) {
    return ::pwrite(fd, buffer, size, offset);
}
int SystemCalls::ftruncate(int fd, off_t size) {
    return ::ftruncate(fd, size);
}
int SystemCalls::fsync(int fd) {
    return ::fsync(fd);
}
int SystemCalls::rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int SystemCalls::unlink(const char* path) {
    return ::unlink(path);
}

namespace {
// Function-local statics are built on first use, so the table exists whatever the order of static
// initialization.
SystemCalls& realCalls() {
    static SystemCalls calls;
    return calls;
}
SystemCalls*& callsInUse() {
    static SystemCalls* calls = &realCalls();
    return calls;
}
}  // namespace

SystemCalls& systemCalls() {
    return *callsInUse();
}

// Null restores the real calls. The previous table is returned so a caller can put it back.
SystemCalls* setSystemCalls(SystemCalls* calls) {
    SystemCalls* previous = callsInUse();
    callsInUse() = calls ? calls : &realCalls();
    return previous;
}

OsFile::~OsFile() {
    close();
}

// The source is left with descriptor -1, so its destructor cannot close the moved descriptor.
OsFile::OsFile(OsFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      access_(other.access_),
      path_(std::move(other.path_)),
      unsynced_(std::exchange(other.unsynced_, false)) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        access_ = other.access_;
        path_ = std::move(other.path_);
        unsynced_ = std::exchange(other.unsynced_, false);
    }
    return *this;
}

// A failed open arrives as a negative descriptor and errno is returned as is. Opening a directory
// read-only can succeed, so it is closed and reported as EISDIR. A failing fstat does not reject
// the descriptor.
int OsFile::adopt(int fd, Access access, const std::string& path) {
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    fd_ = fd;
    access_ = access;
    path_ = path;
    unsynced_ = false;
    return 0;
}

int OsFile::open(const std::string& path, Access access) {
    close();
    // O_CLOEXEC keeps the descriptor out of programs started with exec.
    int flags = (access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    return adopt(systemCalls().open(path.c_str(), flags, 0), access, path);
}

int OsFile::create(const std::string& path) {
    close();
    // Truncates an existing file; mode 0666 is then reduced by the process umask.
    int fd = systemCalls().open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return adopt(fd, Access::ReadWrite, path);
}

int OsFile::createNew(const std::string& path, mode_t mode) {
    close();
    // Fails with EEXIST when the path exists and refuses a symbolic link as the last path element.
    int fd =
        systemCalls().open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    return adopt(fd, Access::ReadWrite, path);
}

void OsFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Loops over short transfers and stops at end of file with the count so far. Asking 1024 bytes at
// offset 512 of a 1000-byte file returns 488.
std::size_t OsFile::readAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n =
            systemCalls().pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseSystem(gen::kRead, sub::kRead, errno, path_, "lettura");
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Any shortfall, such as end of file, counts as a damaged file.
void OsFile::readExact(std::uint64_t offset, void* buffer, std::size_t size) const {
    if (readAt(offset, buffer, size) != size) raiseDamaged(path_, "file troncato");
}

void OsFile::writeAt(std::uint64_t offset, const void* buffer, std::size_t size) {
    const auto* in = static_cast<const char*>(buffer);
    // Marked before the call: a write that fails half-way may have changed the file too.
    unsynced_ = true;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n =
            systemCalls().pwrite(fd_, in + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseSystem(gen::kWrite, sub::kWrite, errno, path_, "scrittura");
        }
        done += static_cast<std::size_t>(n);
    }
}

// Asks the descriptor each time, so growth by other processes is seen.
std::uint64_t OsFile::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) raiseSystem(gen::kRead, sub::kRead, errno, path_, "lettura");
    return static_cast<std::uint64_t>(st.st_size);
}

// Marks unsynced before trying, as writeAt does.
void OsFile::truncate(std::uint64_t size) {
    unsynced_ = true;
    while (systemCalls().ftruncate(fd_, static_cast<off_t>(size)) != 0)
        if (errno != EINTR) raiseSystem(gen::kWrite, sub::kWrite, errno, path_, "scrittura");
}

void OsFile::sync() {
    // A failed fsync leaves the writes marked, so the next sync tries again.
    if (systemCalls().fsync(fd_) != 0)
        raiseSystem(gen::kWrite, sub::kWrite, errno, path_, "scrittura");
    unsynced_ = false;
}

// The flag is cleared only by a successful fsync in sync.
void OsFile::syncWrites() {
    if (unsynced_) sync();
}

namespace {
// The range is absolute from the start of the file; a length of 0 would reach to end of file and
// beyond.
struct flock rangeOf(short type, std::uint64_t offset, std::uint64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0;  // required by OFD locks
    return fl;
}
}  // namespace

// Returns false only when another lock holds the range and wait is false. With wait true,
// F_OFD_SETLKW blocks until the lock is granted. OFD locks belong to the open description, so two
// OsFile objects in one process also conflict.
bool OsFile::lock(std::uint64_t offset, std::uint64_t length, bool exclusive, bool wait) {
    // A read-only file can only hold read locks: its exclusive locks are taken as read locks.
    short type = exclusive && writable() ? F_WRLCK : F_RDLCK;
    struct flock fl = rangeOf(type, offset, length);
    for (;;) {
        if (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return false;
        raiseSystem(gen::kLock, sub::kLock, errno, path_, "blocco");
    }
}

void OsFile::unlock(std::uint64_t offset, std::uint64_t length) {
    struct flock fl = rangeOf(F_UNLCK, offset, length);
    // Retries only on interruption; any other error raises.
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) raiseSystem(gen::kLock, sub::kLock, errno, path_, "sblocco");
    }
}

// F_OFD_GETLK rewrites fl with a conflicting lock, or sets its type to F_UNLCK when there is none.
bool OsFile::wouldConflict(std::uint64_t offset, std::uint64_t length, bool exclusive) const {
    struct flock fl = rangeOf(exclusive ? F_WRLCK : F_RDLCK, offset, length);
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0)
        raiseSystem(gen::kLock, sub::kLock, errno, path_, "blocco");
    return fl.l_type != F_UNLCK;
}

int OsFile::renameTo(const std::string& to) {
    // path_ changes only after a successful rename. The destination folder is then fsynced so the
    // new name is made durable; a path without a slash syncs ".".
    if (int err = rename(path_, to)) return err;
    path_ = to;
    auto slash = to.rfind('/');
    return syncFolder(slash == std::string::npos ? std::string(".") : to.substr(0, slash + 1));
}

std::string OsFile::temporarySibling(const std::string& path) {
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Places the name in the same folder as `path`, after a prefix holding the process id, so
    // processes do not pick the same name.
    return folder + "\x7F" + std::to_string(::getpid()) + "_" + base;
}

int OsFile::rename(const std::string& from, const std::string& to) {
    return systemCalls().rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int OsFile::remove(const std::string& path) {
    return systemCalls().unlink(path.c_str()) == 0 ? 0 : errno;
}

// Opens the folder with O_DIRECTORY so only a directory is fsynced, and closes it whatever fsync
// returns.
int OsFile::syncFolder(const std::string& folder) {
    int fd = systemCalls().open(folder.empty() ? "." : folder.c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return errno;
    int err = systemCalls().fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot sync a folder: that is no failure of the caller's operation.
    return err == EINVAL ? 0 : err;
}

}  // namespace velt::engine
