// One open file of the engine: positioned reads and writes, size, fsync, and the
// open-file-description byte-range locks (fcntl F_OFD_SETLK) through which stations and work
// areas exclude each other. OFD locks belong to this open file alone: two OsFile objects on the
// same file lock against each other even inside one process, and closing one never drops the
// other's locks. I/O failures are raised through the engine's failure reporting with the file's
// name.
//
// Every call that reaches the disk (open, read, write, truncate, fsync, rename, unlink) goes
// through one SystemCalls object. The program uses the real calls; a test installs its own to
// make the Nth write fail with a full disk, or to stop the process there, and so reach every
// point at which an operation can be interrupted.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace velt::engine {

// The system calls of the engine's files, with the POSIX meaning of each (errno on failure).
class SystemCalls {
  public:
    virtual ~SystemCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset);
    virtual ssize_t pwrite(int fd, const void* buffer, std::size_t size, off_t offset);
    virtual int ftruncate(int fd, off_t size);
    virtual int fsync(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
};

// The calls in use.
SystemCalls& systemCalls();
// Installs `calls` (null: the real ones again); returns the one in use before.
SystemCalls* setSystemCalls(SystemCalls* calls);

class OsFile {
  public:
    enum class Access { ReadOnly, ReadWrite };

    OsFile() = default;
    ~OsFile();
    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;
    OsFile(OsFile&& other) noexcept;
    OsFile& operator=(OsFile&& other) noexcept;

    // Opens an existing file; returns errno (0 on success) so the caller can tell a sharing
    // problem or a missing file from other failures.
    int open(const std::string& path, Access access);
    // Creates the file (replacing an existing one); returns errno.
    int create(const std::string& path);
    // Creates a file that must not exist yet, not through a symbolic link, with `mode` (by
    // default readable by its owner alone); returns errno (EEXIST when the name is taken).
    int createNew(const std::string& path, mode_t mode = 0600);
    void close();

    bool isOpen() const { return fd_ >= 0; }
    bool writable() const { return access_ == Access::ReadWrite; }
    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

    // Reads up to `size` bytes at `offset`; returns the bytes read (fewer only at the end).
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t size) const;
    // Reads exactly `size` bytes or reports the file as damaged.
    void readExact(std::uint64_t offset, void* buffer, std::size_t size) const;
    void writeAt(std::uint64_t offset, const void* buffer, std::size_t size);
    std::uint64_t size() const;
    void truncate(std::uint64_t size);
    // Data and metadata reach the disk.
    void sync();
    // What was written or truncated through this open file since its last sync reaches the
    // disk; a file nothing was written to costs no fsync (each one waits for the disk).
    void syncWrites();

    // Byte-range lock: returns true when obtained; false on a conflict. `wait` blocks until it
    // is obtained. Other errors are raised.
    bool lock(std::uint64_t offset, std::uint64_t length, bool exclusive, bool wait = false);
    void unlock(std::uint64_t offset, std::uint64_t length);
    // True when another open file holds a lock that conflicts with the one asked.
    bool wouldConflict(std::uint64_t offset, std::uint64_t length, bool exclusive) const;

    // Gives this open file the name `to` (replacing a file of that name) and brings the folder
    // entry to the disk; returns errno (0 on success).
    int renameTo(const std::string& to);

    // A name beside `path` for building its replacement: in the same folder (so that a rename
    // puts it in place), beginning with 0x7F (so that a later start deletes a leftover), and
    // holding the process id (so that two processes never build under one name).
    static std::string temporarySibling(const std::string& path);
    // Renames a file, replacing `to`; returns errno (0 on success).
    static int rename(const std::string& from, const std::string& to);
    // Deletes a file; returns errno (0 on success, ENOENT when there was none).
    static int remove(const std::string& path);
    // The folder's entries (a rename, a new file) reach the disk; returns errno.
    static int syncFolder(const std::string& folder);

  private:
    int adopt(int fd, Access access, const std::string& path);

    int fd_ = -1;
    Access access_ = Access::ReadOnly;
    std::string path_;
    bool unsynced_ = false;
};

}  // namespace velt::engine
