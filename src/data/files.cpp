/*
 * Portable file helpers under upper-case names, where paths may use either slash and become
 * forward-slash form before each system call. Wildcard expansion, copying, moving, attribute
 * mapping and recursive deletion are built on small helpers that list a folder and join paths.
 * Read-only, hidden, directory and archive attributes are derived from permission bits, the name
 * and the file type. Long copies and deletions call prompt().processEvents() between blocks or
 * files. GETNEWFNAME builds names from the local clock.
 */
#include "data/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "util/clock.h"
#include "util/date.h"
#include "util/messages.h"
#include "util/prompt.h"

namespace velt {

bool isPathSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string folderPart(const std::string& path) {
    // Scans from the end and keeps the trailing separator, e.g. "a/b\c.dbf" gives "a/b\" and
    // namePart gives "c.dbf".
    for (size_t i = path.size(); i > 0; --i)
        if (isPathSeparator(path[i - 1])) return path.substr(0, i);
    return {};
}

std::string namePart(const std::string& path) {
    return path.substr(folderPart(path).size());
}

std::string nativePath(const std::string& path) {
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(nativePath(path).c_str(), &st) == 0;
}

std::string upperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string trimBlanks(const std::string& text) {
    // Only spaces are trimmed; tabs stay.
    size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = text.find_last_not_of(' ');
    return text.substr(b, e - b + 1);
}

namespace {

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Entry names of a folder, "." and ".." left out; false when it cannot be listed.
bool listFolder(const std::string& folder, std::vector<std::string>& names) {
    // An empty folder means the current directory.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    // Adds a slash only when the folder lacks a trailing separator.
    return isPathSeparator(folder.back()) ? folder + name : folder + "/" + name;
}

}  // namespace

std::vector<std::string> WILDEXP(const std::vector<std::string>& aMasks) {
    std::vector<std::string> out;
    for (const auto& mask : aMasks) {
        std::string native = nativePath(mask);
        std::string folder = folderPart(native);
        // Both the pattern and each entry name are lowercased, so matching ignores letter case.
        std::string pattern = lowerAscii(namePart(native));
        std::vector<std::string> names;
        // A folder that cannot be listed adds nothing for this mask.
        if (!listFolder(folder, names)) continue;
        std::vector<std::string> matched;
        for (const auto& name : names) {
            if (::fnmatch(pattern.c_str(), lowerAscii(name).c_str(), 0) != 0) continue;
            if (isDirectory(joinPath(folder, name))) continue;
            matched.push_back(name);
        }
        // The Windows listing gives names in alphabetical order, letter case ignored.
        std::sort(matched.begin(), matched.end(), [](const std::string& a, const std::string& b) {
            std::string ua = upperAscii(a), ub = upperAscii(b);
            // Names equal apart from case are ordered by bytes, so the order is strict, e.g. "Ab"
            // before "ab".
            return ua != ub ? ua < ub : a < b;
        });
        // Results keep mask order; a file matched by two masks appears twice.
        out.insert(out.end(), matched.begin(), matched.end());
    }
    return out;
}

std::string CFILEEXT(const std::string& cFile) {
    std::string t = trimBlanks(cFile);
    size_t dot = t.rfind('.');
    // Returns the text after the last dot, without the dot, or an empty string when there is none.
    return dot == std::string::npos ? std::string() : t.substr(dot + 1);
}

std::string CFILENOEXT(const std::string& cFile) {
    std::string name = trimBlanks(namePart(cFile));
    size_t dot = name.rfind('.');
    // Looks only at the name part, e.g. "dir/a.b.txt" gives "a.b".
    return dot == std::string::npos ? name : name.substr(0, dot);
}

namespace {

// Copies the content and the permission bits of an open file onto `to`, processing events
// between blocks.
bool copyContent(int in, const struct stat& st, const std::string& to) {
    // The mode given here is cut by the umask and ignored when the target already exists, hence
    // the later fchmod.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) return false;
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        // Interrupted reads and writes are retried rather than treated as errors.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            // A write of zero bytes counts as failure so the loop cannot spin.
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
        prompt().processEvents();
    }
    // Success is reported only once the data is flushed to disk.
    if (ok) ok = ::fsync(out) == 0;
    if (ok) ::fchmod(out, st.st_mode & 07777);
    if (ok) {
        // Copies access and modification times from the source.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    // A failed close also fails the copy.
    if (::close(out) != 0) ok = false;
    return ok;
}

bool sameFile(const struct stat& a, const std::string& path) {
    struct stat b;
    // Device and inode match even when the two paths differ, e.g. through links.
    return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool COPYFILE(const std::string& cFrom, const std::string& cTo) {
    std::string from = nativePath(cFrom), to = nativePath(cTo);
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    // Only regular files are copied.
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    // Copying a file onto itself would truncate it before reading it.
    if (ok && sameFile(st, to)) ok = false;
    // A read-only target is not replaced, whoever runs the program.
    std::uint32_t target = GETFILEATTRIBUTES(to);
    // kInvalid means the target does not exist, which is allowed.
    if (ok && target != attr::kInvalid && (target & (attr::kReadOnly | attr::kDirectory)))
        ok = false;
    if (ok) ok = copyContent(in, st, to);
    ::close(in);
    return ok;
}

bool MOVEFILE(const std::string& cFrom, const std::string& cTo) {
    std::string from = nativePath(cFrom), to = nativePath(cTo);
    // RENAME_NOREPLACE makes an existing target fail instead of being overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        prompt().processEvents();
        return true;
    }
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without no-replace renames: check, then rename.
        struct stat st;
        // lstat so that a dangling link at the target still counts as existing.
        if (::lstat(to.c_str(), &st) == 0) return false;
        return ::rename(from.c_str(), to.c_str()) == 0;
    }
    // Any other error, including an existing target, fails the move.
    if (errno != EXDEV) return false;
    // Across file systems: copy, then delete the original.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return false;
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && copyContent(in, st, to);
    ::close(in);
    // A partial copy is removed and the source is kept.
    if (!ok) {
        ::unlink(to.c_str());
        return false;
    }
    return ::unlink(from.c_str()) == 0;
}

bool CREATEDIR(const std::string& cFolder) {
    return ::mkdir(nativePath(cFolder).c_str(), 0777) == 0;
}

bool REMOVEDIR(const std::string& cFolder) {
    return ::rmdir(nativePath(cFolder).c_str()) == 0;
}

double DISKFREESPACE(const std::string& cDrive) {
    std::string path = nativePath(cDrive);
    struct statvfs vfs;
    // Returns -1 when the query fails; otherwise blocks available to unprivileged users times the
    // fragment size.
    if (::statvfs(path.empty() ? "." : path.c_str(), &vfs) != 0) return -1;
    return static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize);
}

std::uint32_t GETFILEATTRIBUTES(const std::string& cFile) {
    std::string path = nativePath(cFile);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return attr::kInvalid;
    std::uint32_t bits = 0;
    // Read-only reflects only the owner's write bit.
    if (!(st.st_mode & S_IWUSR)) bits |= attr::kReadOnly;
    std::string name = namePart(path);
    // Dot-names are hidden; "." is excluded by the length test and ".." explicitly.
    if (name.size() > 1 && name[0] == '.' && name != "..") bits |= attr::kHidden;
    if (S_ISDIR(st.st_mode))
        bits |= attr::kDirectory;
    else
        bits |= attr::kArchive;
    return bits;
}

bool SETFILEATTRIBUTES(const std::string& cFile, std::uint32_t nAttributes) {
    std::string path = nativePath(cFile);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    // Keeps the setuid, setgid and sticky bits along with the permissions.
    mode_t mode = st.st_mode & 07777;
    if (nAttributes & attr::kReadOnly) {
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if (!(mode & S_IWUSR)) {
        // Writable again for the owner, and for those who may read it, within the umask.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode_t write = S_IWUSR;
        if (mode & S_IRGRP) write |= S_IWGRP;
        if (mode & S_IROTH) write |= S_IWOTH;
        mode |= write & ~mask;
        // E.g. mode 0444 with umask 022: write is 0222, masked to 0200, giving 0644; the owner bit
        // is set even if the umask clears it.
        mode |= S_IWUSR;
    }
    return ::chmod(path.c_str(), mode) == 0;
}

void CLEARREADONLY(const std::string& cFile) {
    std::uint32_t bits = GETFILEATTRIBUTES(cFile);
    if (bits != attr::kInvalid && (bits & attr::kReadOnly))
        SETFILEATTRIBUTES(cFile, bits & ~attr::kReadOnly);
}

void CLEARHIDDEN(const std::string& cFile) {
    std::uint32_t bits = GETFILEATTRIBUTES(cFile);
    if (bits != attr::kInvalid && (bits & attr::kHidden))
        SETFILEATTRIBUTES(cFile, bits & ~attr::kHidden);
}

void DELDIR(const std::string& cFolder) {
    std::string folder = nativePath(cFolder);
    std::vector<std::string> names;
    if (!listFolder(folder, names)) return;
    for (const auto& name : names) {
        std::string path = joinPath(folder, name);
        // Only files at the top level are removed; subfolders stay, and the first failed unlink
        // stops the rest.
        if (isDirectory(path)) continue;
        if (::unlink(path.c_str()) != 0) return;
    }
}

bool DELETEDIR(const std::string& cFolder, bool lRemoveSelf) {
    std::string folder = nativePath(cFolder);
    // A folder without write permission keeps its entries on Linux; Windows deletes them.
    CLEARREADONLY(folder);
    std::vector<std::string> names;
    // A listing failure leaves names empty, so only the folder itself is then tried.
    listFolder(folder, names);
    for (const auto& name : names) {
        std::string path = joinPath(folder, name);
        struct stat st;
        // lstat so a link to a folder is unlinked, not followed into.
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            if (!DELETEDIR(path, true)) return false;
            continue;
        }
        CLEARREADONLY(path);
        CLEARHIDDEN(path);
        if (::unlink(path.c_str()) != 0) {
            POPMSG("Impossibile cancellare il file " + path + ".", msg::kInfo);
            return false;
        }
        prompt().processEvents();
    }
    if (lRemoveSelf) {
        CLEARREADONLY(folder);
        CLEARHIDDEN(folder);
        if (::rmdir(folder.c_str()) != 0) {
            POPMSG("Impossibile cancellare la cartella " + folder + ".", msg::kInfo);
            return false;
        }
    }
    return true;
}

bool LFNFNAME(const std::string& cName) {
    if (cName.empty()) return false;
    std::string name = upperAscii(trimBlanks(cName));
    if (name.empty()) return false;
    // Rejects characters that Windows forbids in file names.
    if (name.find_first_of("\"*/:<>?\\|") != std::string::npos) return false;
    static const char* const kDevices[] = {"NUL",  "CON",  "PRN",  "AUX",  "LPT1", "LPT2",
                                           "LPT3", "COM1", "COM2", "COM3", "COM4"};
    // Reserved device names are rejected only as the whole name.
    for (const char* device : kDevices)
        if (name == device) return false;
    return true;
}

namespace {
std::string uniqueNameNow() {
    const clock::LocalTime now = clock::now();
    // E.g. 13:05:20.456789 gives 47120*100 + 45 = 4712045.
    const long hundredths = now.secondsOfDay * 100L + now.microseconds / 10000;
    return std::string("\x7F") + now.date.dtos() + std::to_string(hundredths);
}
}  // namespace

std::string GETNEWFNAME() {
    std::string name = uniqueNameNow();
    // Busy-waits until the clock passes the hundredth it was read in, so a following call in this
    // process reads a later time.
    while (uniqueNameNow() == name) {
    }
    return name;
}

}  // namespace velt
