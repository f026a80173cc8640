// A stand-in for the engine's system calls that counts the calls changing files (writes,
// truncates, flushes, renames, creations, deletions) and makes a chosen one fail as a full or
// broken disk would, or kills the process right there. Counting one run of an operation gives
// the number of points at which it can be interrupted; a test then tries each. The calls it lets
// through go to the calls installed before it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "data/engine/os_file.h"

namespace velt::test {

class FaultyCalls : public engine::SystemCalls {
  public:
    enum Kind : unsigned {
        kWrite = 1,
        kTruncate = 2,
        kFlush = 4,
        kRename = 8,
        kCreate = 16,
        kRemove = 32,
    };
    static constexpr unsigned kEveryChange =
        kWrite | kTruncate | kFlush | kRename | kCreate | kRemove;

    unsigned counted = kEveryChange;  // the kinds of call that count
    int failAt = 0;                   // the counted call (1-based) that fails; 0: none
    int error = ENOSPC;               // its errno
    bool sticky = true;               // every counted call after it fails too (a full disk)
    bool kill = false;                // the process is killed at that call instead
    int calls = 0;                    // counted calls so far
    std::vector<std::string> log;     // "write PATH"-like lines when `logging`
    bool logging = false;
    bool flushes = true;  // false: flushes are counted but skipped (a killed process loses
                          // nothing the system holds; a test that only kills runs faster)

    FaultyCalls() : previous_(engine::setSystemCalls(this)) {}
    ~FaultyCalls() override { engine::setSystemCalls(previous_); }
    FaultyCalls(const FaultyCalls&) = delete;
    FaultyCalls& operator=(const FaultyCalls&) = delete;

    // Failing from now on is off; counting goes on.
    void heal() { failAt = 0; }

    int open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_CREAT) && strike(kCreate, path)) return -1;
        return previous_->open(path, flags, mode);
    }
    ssize_t pwrite(int fd, const void* buffer, std::size_t size, off_t offset) override {
        if (strike(kWrite, fd)) {
            // A disk that fills takes the first part of a write that grows the file and
            // refuses the rest.
            struct stat st {};
            if (error == ENOSPC && calls == failAt && size > 1 && ::fstat(fd, &st) == 0 &&
                offset + static_cast<off_t>(size) > st.st_size)
                return previous_->pwrite(fd, buffer, size / 2, offset);
            return -1;
        }
        return previous_->pwrite(fd, buffer, size, offset);
    }
    int ftruncate(int fd, off_t size) override {
        return strike(kTruncate, fd) ? -1 : previous_->ftruncate(fd, size);
    }
    int fsync(int fd) override {
        if (strike(kFlush, fd)) return -1;
        return flushes ? previous_->fsync(fd) : 0;
    }
    int rename(const char* from, const char* to) override {
        return strike(kRename, std::string(from) + " -> " + to) ? -1 : previous_->rename(from, to);
    }
    int unlink(const char* path) override {
        return strike(kRemove, path) ? -1 : previous_->unlink(path);
    }

  private:
    static const char* name(Kind kind) {
        switch (kind) {
            case kWrite:
                return "write";
            case kTruncate:
                return "truncate";
            case kFlush:
                return "flush";
            case kRename:
                return "rename";
            case kCreate:
                return "create";
            case kRemove:
                return "remove";
        }
        return "?";
    }
    static std::string pathOf(int fd) {
        char link[64], target[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = ::readlink(link, target, sizeof target - 1);
        return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string("?");
    }
    bool strike(Kind kind, int fd) { return strike(kind, logging ? pathOf(fd) : std::string()); }
    // Counts the call; true when it is to fail (errno set).
    bool strike(Kind kind, const std::string& what) {
        if (!(counted & kind)) return false;
        ++calls;
        if (logging) log.push_back(std::string(name(kind)) + " " + what);
        bool hit = failAt > 0 && (calls == failAt || (sticky && calls > failAt));
        if (!hit) return false;
        if (kill) ::kill(::getpid(), SIGKILL);
        errno = error;
        return true;
    }

    engine::SystemCalls* previous_;
};

}  // namespace velt::test
