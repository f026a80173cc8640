// The journal and the carrying out of a file switch (see file_switch.h for the design).
//
// The journal is a short text file, one line per entry, tab-separated:
//   VELT FILE SWITCH 1
//   C|R  new-file  target  device  inode  size  seconds  nanoseconds
//   D    -         target
//   END
// Names are bare file names in the journal's own folder, so a data folder that is moved or
// mounted elsewhere still recovers. The identity of each new file tells recovery whether the
// file at that name is still the one this switch built.
#include "data/engine/file_switch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "data/engine/engine_failure.h"
#include "data/engine/lock_scheme.h"
#include "data/engine/settings.h"

namespace velt::engine {
namespace {

constexpr const char* kJournalHeader = "VELT FILE SWITCH 1";
constexpr const char* kJournalEnd = "END";
constexpr const char* kJournalExtension = ".JNL";
constexpr const char* kOperation = "sostituzione";
constexpr std::size_t kCopyChunk = 1 << 20;

constexpr char kRename = 'R';
constexpr char kCopy = 'C';
constexpr char kDelete = 'D';

struct FileId {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t seconds = 0, nanoseconds = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> identityOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                  static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// The folder part of a path, with its separator ("" for a bare name).
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void raiseWrite(int err, const std::string& file) {
    raiseSystem(gen::kWrite, sub::kWrite, err, file, kOperation);
}

void syncFolderOf(const std::string& file) {
    if (int err = OsFile::syncFolder(folderOf(file))) raiseWrite(err, file);
}

// One step of a switch: what the journal holds of it.
struct Step {
    char action = kRename;
    std::string source, target;  // full paths; no source for a deletion
    FileId id;                   // of the source, when the switch was committed
};

// Writes the contents of `source` over `target` (created when missing), which keeps its
// identity. `touched` is set before the target is first changed.
void copyOver(const std::string& source, const std::string& target, bool& touched) {
    OsFile in;
    if (int err = in.open(source, OsFile::Access::ReadOnly))
        raiseSystem(gen::kOpen, sub::kOpen, err, source, kOperation);
    OsFile out;
    int err = out.open(target, OsFile::Access::ReadWrite);
    if (err == ENOENT) {
        touched = true;
        err = out.create(target);
    }
    if (err != 0) raiseSystem(gen::kOpen, sub::kOpen, err, target, kOperation);
    touched = true;
    const std::uint64_t size = in.size();
    std::string buffer;
    for (std::uint64_t at = 0; at < size; at += buffer.size()) {
        buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, size - at)));
        in.readExact(at, buffer.data(), buffer.size());
        out.writeAt(at, buffer.data(), buffer.size());
    }
    out.truncate(size);
    out.sync();
}

// Carries out the steps in order. A rename whose new file is no longer the one recorded was
// done before; a copy whose new file is gone cannot be made, and the journal stays.
void carryOut(const std::vector<Step>& steps, const std::string& journal, bool& touched) {
    for (const Step& step : steps) {
        switch (step.action) {
            case kRename: {
                if (identityOf(step.source) != step.id) break;
                if (int err = OsFile::rename(step.source, step.target))
                    raiseWrite(err, step.target);
                touched = true;
                break;
            }
            case kCopy:
                if (identityOf(step.source) != step.id)
                    raiseDamaged(journal, "manca il file " + nameOf(step.source));
                copyOver(step.source, step.target, touched);
                break;
            case kDelete: {
                int err = OsFile::remove(step.target);
                if (err != 0 && err != ENOENT) raiseWrite(err, step.target);
                touched = touched || err == 0;
                break;
            }
        }
    }
}

// After every step: the folder, the journal's deletion and the new files that were copied.
void finish(const std::vector<Step>& steps, const std::string& journal) {
    syncFolderOf(journal);
    if (int err = OsFile::remove(journal)) raiseWrite(err, journal);
    // The journal's deletion reaches the disk before the files it names go.
    syncFolderOf(journal);
    for (const Step& step : steps)
        if (step.action == kCopy) OsFile::remove(step.source);
}

std::string journalText(const std::vector<Step>& steps) {
    std::ostringstream out;
    out << kJournalHeader << '\n';
    for (const Step& s : steps) {
        if (s.action == kDelete) {
            out << kDelete << "\t-\t" << nameOf(s.target) << '\n';
            continue;
        }
        out << s.action << '\t' << nameOf(s.source) << '\t' << nameOf(s.target) << '\t'
            << s.id.device << '\t' << s.id.inode << '\t' << s.id.size << '\t' << s.id.seconds
            << '\t' << s.id.nanoseconds << '\n';
    }
    out << kJournalEnd << '\n';
    return out.str();
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        out.push_back(line.substr(from, tab - from));
    out.push_back(line.substr(from));
    return out;
}

bool readNumber(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\t\n") == std::string::npos;
}

// The steps of a journal's text, or nothing when it does not add up.
std::optional<std::vector<Step>> parseJournal(const std::string& text, const std::string& folder) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() < 2 || lines.front() != kJournalHeader || lines.back() != kJournalEnd ||
        text.back() != '\n')
        return std::nullopt;
    std::vector<Step> steps;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        std::vector<std::string> f = splitTabs(lines[i]);
        Step step;
        if (f.size() == 3 && f[0] == std::string(1, kDelete) && f[1] == "-" && isPlainName(f[2])) {
            step.action = kDelete;
            step.target = folder + f[2];
            steps.push_back(step);
            continue;
        }
        std::uint64_t n[5];
        if (f.size() != 8 || (f[0] != std::string(1, kRename) && f[0] != std::string(1, kCopy)) ||
            !isPlainName(f[1]) || !isPlainName(f[2]))
            return std::nullopt;
        for (int k = 0; k < 5; ++k)
            if (!readNumber(f[3 + k], n[k])) return std::nullopt;
        step.action = f[0][0];
        step.source = folder + f[1];
        step.target = folder + f[2];
        step.id = {n[0], n[1], n[2], static_cast<std::int64_t>(n[3]),
                   static_cast<std::int64_t>(n[4])};
        steps.push_back(step);
    }
    return steps;
}

// True while `file` is still the file at `path` (a finished switch deletes its journal while
// it holds the lock, so a recovery that got the lock afterwards finds the name gone).
bool stillNamed(const OsFile& file, const std::string& path) {
    struct stat opened {
    }, named{};
    return ::fstat(file.fd(), &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

Recovery recoverJournal(const std::string& journal) {
    OsFile file;
    int err = file.open(journal, OsFile::Access::ReadWrite);
    if (err == ENOENT) return Recovery::None;
    if (err != 0) raiseSystem(gen::kOpen, sub::kOpen, err, journal, kOperation);
    if (!file.lock(lockscheme::kShareOffset, lockscheme::kShareLength, true)) return Recovery::Busy;
    if (!stillNamed(file, journal)) return Recovery::None;
    std::string text(static_cast<std::size_t>(file.size()), '\0');
    file.readExact(0, text.data(), text.size());
    std::optional<std::vector<Step>> steps = parseJournal(text, folderOf(journal));
    if (!steps) raiseDamaged(journal, "giornale di sostituzione incompleto");
    bool touched = false;
    carryOut(*steps, journal, touched);
    finish(*steps, journal);
    return Recovery::Finished;
}

}  // namespace

struct FileSwitch::Entry {
    Step step;
    std::unique_ptr<OsFile> file;  // made by newFile(): open and locked until the commit
};

FileSwitch::FileSwitch(std::string keyFile, Mode mode)
    : keyFile_(std::move(keyFile)), mode_(mode) {}

FileSwitch::~FileSwitch() {
    if (!settled_) rollBack();
}

std::string FileSwitch::journalPath(const std::string& keyFile) {
    return withExtension(keyFile, kJournalExtension);
}

OsFile& FileSwitch::newFile(const std::string& target) {
    assert(!settled_ && folderOf(target) == folderOf(keyFile_));
    const std::string path = OsFile::temporarySibling(target);
    auto file = std::make_unique<OsFile>();
    int err = file->createNew(path, 0666);
    if (err == EEXIST) {
        // Left by an earlier process that had this process id.
        OsFile::remove(path);
        err = file->createNew(path, 0666);
    }
    if (err != 0) raiseSystem(gen::kCreate, sub::kCreate, err, path, "creazione");
    file->lock(lockscheme::kShareOffset, lockscheme::kShareLength, true);
    Entry entry;
    entry.step.action = mode_ == Mode::Rename ? kRename : kCopy;
    entry.step.source = path;
    entry.step.target = target;
    entry.file = std::move(file);
    entries_.push_back(std::move(entry));
    return *entries_.back().file;
}

void FileSwitch::adopt(const std::string& source, const std::string& target) {
    assert(!settled_ && folderOf(source) == folderOf(keyFile_) &&
           folderOf(target) == folderOf(keyFile_));
    Entry entry;
    entry.step.action = mode_ == Mode::Rename ? kRename : kCopy;
    entry.step.source = source;
    entry.step.target = target;
    entries_.push_back(std::move(entry));
}

void FileSwitch::remove(const std::string& target) {
    assert(!settled_ && folderOf(target) == folderOf(keyFile_));
    Entry entry;
    entry.step.action = kDelete;
    entry.step.target = target;
    entries_.push_back(std::move(entry));
}

void FileSwitch::rollBack() {
    for (Entry& e : entries_) {
        if (!e.file) continue;
        e.file->close();
        OsFile::remove(e.step.source);
    }
}

void FileSwitch::commit() {
    assert(!settled_);
    const std::string journal = journalPath(keyFile_);
    std::vector<Step> steps;
    OsFile journalFile;
    std::string building;
    try {
        // The new files are whole on the disk before the journal may name them.
        for (Entry& e : entries_) {
            if (e.step.action != kDelete) {
                if (e.file) {
                    e.file->sync();
                } else {
                    OsFile adopted;
                    if (int err = adopted.open(e.step.source, OsFile::Access::ReadOnly))
                        raiseSystem(gen::kOpen, sub::kOpen, err, e.step.source, kOperation);
                    adopted.sync();
                }
                std::optional<FileId> id = identityOf(e.step.source);
                if (!id) raiseSystem(gen::kOpen, sub::kOpen, ENOENT, e.step.source, kOperation);
                e.step.id = *id;
            }
            steps.push_back(e.step);
        }
        building = OsFile::temporarySibling(journal);
        OsFile::remove(building);
        if (int err = journalFile.createNew(building, 0666))
            raiseSystem(gen::kCreate, sub::kCreate, err, building, "creazione");
        journalFile.lock(lockscheme::kShareOffset, lockscheme::kShareLength, true);
        const std::string text = journalText(steps);
        journalFile.writeAt(0, text.data(), text.size());
        journalFile.sync();
        if (int err = OsFile::rename(building, journal)) raiseWrite(err, journal);
    } catch (...) {
        journalFile.close();
        if (!building.empty()) OsFile::remove(building);
        settled_ = true;
        rollBack();
        throw;
    }
    settled_ = true;
    // The new files stay open, with their locks, until the end: a start of another station
    // passes over them.
    bool touched = false;
    try {
        syncFolderOf(journal);
        carryOut(steps, journal, touched);
        finish(steps, journal);
    } catch (...) {
        // Nothing changed yet: the switch is undone when its journal can go; otherwise the next
        // open of the table finishes it.
        if (!touched && OsFile::remove(journal) == 0 && OsFile::syncFolder(folderOf(journal)) == 0)
            rollBack();
        throw;
    }
}

Recovery recoverSwitch(const std::string& keyFile) {
    const std::string journal = FileSwitch::journalPath(keyFile);
    struct stat st {};
    if (::lstat(journal.c_str(), &st) != 0) return Recovery::None;
    return recoverJournal(journal);
}

int recoverSwitches(const std::string& folder) {
    std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::vector<std::string> journals;
    if (DIR* dir = ::opendir(prefix.empty() ? "." : prefix.c_str())) {
        const std::string extension = kJournalExtension;
        while (const dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() <= extension.size() || name.front() == '\x7F') continue;
            std::string tail = name.substr(name.size() - extension.size());
            for (char& c : tail)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (tail == extension) journals.push_back(prefix + name);
        }
        ::closedir(dir);
    }
    // Quietly: a switch that cannot be finished now is reported by the open of its table.
    struct Unfinished {};
    FailureHandler previous =
        setFailureHandler([](const Failure&) -> Value { throw Unfinished{}; });
    int left = 0;
    for (const std::string& journal : journals) {
        try {
            if (recoverJournal(journal) == Recovery::Busy) ++left;
        } catch (...) {
            ++left;
        }
    }
    setFailureHandler(std::move(previous));
    return left;
}

}  // namespace velt::engine
