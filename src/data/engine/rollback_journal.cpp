// Rollback journals, written and applied.
//
// The journal file: the signature "VELTJNL1", the number of files (u32), then per file its name
// (u32 length and bytes), its saved length (u64) and its saved ranges (u32 count, then per range
// its offset and size as u64 and the bytes); last an FNV-1a checksum (u64) of everything before
// it. Numbers are little-endian. Applying a journal twice gives the same files, so an opener
// killed while it applies one simply leaves the work to the next.
#include "data/engine/rollback_journal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "data/engine/engine_failure.h"
#include "data/engine/os_file.h"
#include "data/engine/settings.h"

namespace velt::engine {
namespace {

constexpr char kSignature[] = "VELTJNL1";
constexpr std::size_t kSignatureSize = 8;

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::uint64_t checksum(const char* bytes, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

void putNumber(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t numberAt(const std::string& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// Reads the journal's numbers and byte strings; any read past the end marks it as damaged.
class Reader {
  public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    std::uint64_t number(int bytes) {
        if (!take(static_cast<std::size_t>(bytes))) return 0;
        const std::uint64_t value = numberAt(bytes_, at_, bytes);
        at_ += static_cast<std::size_t>(bytes);
        return value;
    }
    // A count of entries that each take at least one byte of what is left.
    std::uint64_t count(int bytes) {
        const std::uint64_t n = number(bytes);
        ok_ = ok_ && n <= bytes_.size() - at_;
        return ok_ ? n : 0;
    }
    std::string text(std::uint64_t size) {
        if (!take(size)) return {};
        std::string out = bytes_.substr(at_, size);
        at_ += size;
        return out;
    }

  private:
    bool take(std::uint64_t size) {
        ok_ = ok_ && size <= bytes_.size() - at_;
        return ok_;
    }
    const std::string& bytes_;
    std::size_t at_ = kSignatureSize;
    bool ok_ = true;
};

// The whole file, read through the engine's calls.
std::string contentsOf(OsFile& file) {
    std::string bytes(file.size(), '\0');
    file.readExact(0, bytes.data(), bytes.size());
    return bytes;
}

}  // namespace

std::string RollbackJournal::pathFor(const std::string& tablePath) {
    return withExtension(tablePath, kExtension);
}

RollbackJournal::Image& RollbackJournal::imageOf(const std::string& file) {
    const std::string folder = folderOf(file);
    if (images_.empty()) folder_ = folder;
    if (folder != folder_) {
        raiseFatal(engineFailure(gen::kArgument, sub::kArgument,
                                 "file fuori dalla cartella della tabella", file, "giornale"));
    }
    for (Image& image : images_)
        if (image.name == nameOf(file)) return image;
    OsFile in;
    if (int err = in.open(file, OsFile::Access::ReadOnly))
        raiseSystem(gen::kOpen, sub::kOpen, err, file, "apertura");
    images_.push_back(Image{nameOf(file), in.size(), {}});
    return images_.back();
}

void RollbackJournal::save(const std::string& file, std::uint64_t offset, std::uint64_t length) {
    assert(path_.empty() && "ranges are saved before the journal is armed");
    Image& image = imageOf(file);
    if (offset >= image.length || length == 0) return;
    length = std::min(length, image.length - offset);
    OsFile in;
    if (int err = in.open(file, OsFile::Access::ReadOnly))
        raiseSystem(gen::kOpen, sub::kOpen, err, file, "apertura");
    Range range{offset, std::string(length, '\0')};
    in.readExact(offset, range.bytes.data(), length);
    image.ranges.push_back(std::move(range));
}

void RollbackJournal::saveWhole(const std::string& file) {
    save(file, 0, imageOf(file).length);
}

std::string RollbackJournal::serialise() const {
    std::string out(kSignature, kSignatureSize);
    putNumber(out, images_.size(), 4);
    for (const Image& image : images_) {
        putNumber(out, image.name.size(), 4);
        out += image.name;
        putNumber(out, image.length, 8);
        putNumber(out, image.ranges.size(), 4);
        for (const Range& range : image.ranges) {
            putNumber(out, range.offset, 8);
            putNumber(out, range.bytes.size(), 8);
            out += range.bytes;
        }
    }
    putNumber(out, checksum(out.data(), out.size()), 8);
    return out;
}

std::vector<RollbackJournal::Image> RollbackJournal::parse(const std::string& journal,
                                                           const std::string& bytes) {
    constexpr int kChecksumSize = 8;
    if (bytes.size() < kSignatureSize + 4 + kChecksumSize ||
        bytes.compare(0, kSignatureSize, kSignature) != 0)
        raiseDamaged(journal, "giornale di ripristino illeggibile");
    const std::string body = bytes.substr(0, bytes.size() - kChecksumSize);
    if (numberAt(bytes, body.size(), kChecksumSize) != checksum(body.data(), body.size()))
        raiseDamaged(journal, "giornale di ripristino incompleto");
    Reader in(body);
    std::vector<Image> images(in.count(4));
    for (Image& image : images) {
        image.name = in.text(in.number(4));
        image.length = in.number(8);
        image.ranges.resize(in.count(4));
        for (Range& range : image.ranges) {
            range.offset = in.number(8);
            range.bytes = in.text(in.number(8));
        }
        if (!in.ok() || image.name.empty() || image.name.find('/') != std::string::npos)
            raiseDamaged(journal, "giornale di ripristino illeggibile");
    }
    if (!in.ok()) raiseDamaged(journal, "giornale di ripristino illeggibile");
    return images;
}

void RollbackJournal::apply(const std::string& folder, const std::vector<Image>& images) {
    for (const Image& image : images) {
        OsFile file;
        const std::string path = folder + image.name;
        if (int err = file.open(path, OsFile::Access::ReadWrite))
            raiseSystem(gen::kOpen, sub::kOpen, err, path, "ripristino");
        for (const Range& range : image.ranges)
            file.writeAt(range.offset, range.bytes.data(), range.bytes.size());
        file.truncate(image.length);
        file.sync();
    }
}

void RollbackJournal::putBack(const std::string& journal, const std::vector<Image>* images) {
    OsFile file;
    if (int err = file.open(journal, OsFile::Access::ReadWrite)) {
        if (err == ENOENT) return;
        raiseSystem(gen::kOpen, sub::kOpen, err, journal, "ripristino");
    }
    file.lock(0, 1, true, true);
    // Another opener may have put the files back and deleted the journal while this one waited.
    struct stat now {
    }, held{};
    if (::stat(journal.c_str(), &now) != 0 || ::fstat(file.fd(), &held) != 0 ||
        now.st_ino != held.st_ino || now.st_dev != held.st_dev)
        return;
    const std::string folder = folderOf(journal);
    if (images)
        apply(folder, *images);
    else
        apply(folder, parse(journal, contentsOf(file)));
    if (int err = OsFile::remove(journal))
        raiseSystem(gen::kWrite, sub::kWrite, err, journal, "ripristino");
    if (int err = OsFile::syncFolder(folder))
        raiseSystem(gen::kWrite, sub::kWrite, err, folder, "ripristino");
}

void RollbackJournal::arm(const std::string& tablePath) {
    assert(path_.empty() && !images_.empty());
    const std::string journal = pathFor(tablePath);
    if (folderOf(journal) != folder_) {
        raiseFatal(engineFailure(gen::kArgument, sub::kArgument,
                                 "file fuori dalla cartella della tabella", tablePath, "giornale"));
    }
    const std::string building = OsFile::temporarySibling(journal);
    OsFile::remove(building);
    OsFile file;
    if (int err = file.createNew(building))
        raiseSystem(gen::kCreate, sub::kCreate, err, building, "creazione");
    try {
        const std::string bytes = serialise();
        file.writeAt(0, bytes.data(), bytes.size());
        file.sync();
        if (int err = file.renameTo(journal)) {
            // The name may be in place though not yet on the disk: it goes, so that nothing is
            // rolled back later (it would only write back what the files hold anyway).
            OsFile::remove(journal);
            raiseSystem(gen::kWrite, sub::kWrite, err, journal, "scrittura");
        }
    } catch (...) {
        OsFile::remove(building);
        throw;
    }
    path_ = journal;
}

void RollbackJournal::commit() {
    assert(!path_.empty());
    if (int err = OsFile::remove(path_))
        raiseSystem(gen::kWrite, sub::kWrite, err, path_, "scrittura");
    // The deletion is made; a folder that cannot be flushed leaves it to the file system.
    OsFile::syncFolder(folder_);
    path_.clear();
}

void RollbackJournal::rollBack() {
    assert(!path_.empty());
    putBack(path_, &images_);
    path_.clear();
}

void RollbackJournal::recover(const std::string& tablePath) {
    const std::string journal = pathFor(tablePath);
    struct stat st {};
    if (::lstat(journal.c_str(), &st) != 0) return;
    putBack(journal, nullptr);
}

}  // namespace velt::engine
