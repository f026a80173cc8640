/*
 * Stores memo texts in a block file in either the FoxPro or the dBase III layout and reads them
 * back by starting block. open reads the header into shared state: block size, next free block,
 * whether the file carries this engine's signature, and the freed-extent list. read checks the
 * block before returning the text, using the read-ahead window while a ReadAhead is alive. write
 * takes the allocation lock in shared mode and reloads the header. It then writes in place or
 * frees and allocates, and writes the header back before the lock is dropped.
 */
#include "data/engine/memo_file.h"

#include <algorithm>
#include <cstring>

#include "data/engine/engine_failure.h"
#include "data/engine/lock_scheme.h"
#include "data/engine/whole_file.h"

namespace velt::engine {
namespace {

// Big-endian byte order of the FoxPro header and memo prefix fields: bytes 00 00 04 00 give 1024.
std::uint32_t getBE(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
// Inverse of getBE: the most significant byte goes first.
void putBE(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
// Little-endian read, used only for the dBase III next-free field: bytes 01 00 00 00 give 1.
std::uint32_t getLE(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Writes v least significant byte first over four bytes.
void putLE(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Where the freed-block index starts in a 1024-byte own header: a count, then 8-byte entries.
constexpr std::uint32_t kFreeIndexOffset = 512;
// Size of the FoxPro prefix before each memo text: four bytes of type, then four of length.
constexpr std::uint32_t kMemoHeader = 8;

// Holds the memo allocation lock of a shared file for one placement.
class AllocationLock {
  public:
    // Asks for an exclusive lock on the allocation range and waits until it is granted. If this
    // throws, no destructor runs, so a lock never taken is never released.
    AllocationLock(OsFile& file, bool active) : file_(file), active_(active) {
        if (active_)
            file_.lock(lockscheme::kMemoAllocOffset, lockscheme::kMemoAllocLength, true, true);
    }
    ~AllocationLock() {
        if (active_) {
            // Unlock errors are swallowed because this destructor can run while a write's
            // exception unwinds, and a second exception would end the program.
            try {
                file_.unlock(lockscheme::kMemoAllocOffset, lockscheme::kMemoAllocLength);
            } catch (...) {
            }
        }
    }

  private:
    OsFile& file_;
    bool active_;
};

}  // namespace

// A dBase III header is one 512-byte block whose next free block is 1, right after it. A FoxPro
// header is 1024 bytes with next free 1024/64 = 16, block size 64, the signature, and a zeroed
// index, which means zero freed extents.
void MemoFile::create(const std::string& path, MemoFormat format) {
    std::string header;
    if (format == MemoFormat::DBase3) {
        header.assign(kDBase3BlockSize, '\0');
        putLE(reinterpret_cast<unsigned char*>(header.data()), 1);
    } else {
        header.assign(kFoxHeaderSize, '\0');
        auto* h = reinterpret_cast<unsigned char*>(header.data());
        putBE(h, kFoxHeaderSize / kFoxBlockSize);
        putBE(h + 4, kFoxBlockSize);
        std::memcpy(h + 8, kSignature, 8);
    }
    createWholeFile(path, header);
}

// Closes any earlier file first so one object can be reopened. A header that fails its checks
// closes the new file before rethrowing, so a failed open leaves the object closed.
void MemoFile::open(const std::string& path, MemoFormat format, bool shared, bool readOnly) {
    close();
    int err = file_.open(path, readOnly ? OsFile::Access::ReadOnly : OsFile::Access::ReadWrite);
    if (err != 0) raiseSystem(gen::kOpen, sub::kOpen, err, path, "apertura");
    format_ = format;
    shared_ = shared;
    readOnly_ = readOnly;
    try {
        readHeader();
    } catch (...) {
        file_.close();
        throw;
    }
}

void MemoFile::close() {
    file_.close();
    free_.clear();
}

// For dBase III only the four-byte next-free value is read, and freed space is never tracked. A
// FoxPro file must be at least 512 bytes. The signature is trusted only if the full 1024 bytes
// could be read, so a shorter file is treated as foreign.
void MemoFile::readHeader() {
    const std::uint64_t size = file_.size();
    if (format_ == MemoFormat::DBase3) {
        unsigned char h[4];
        if (size < 4) raiseDamaged(file_.path(), "intestazione del memo troncata");
        file_.readExact(0, h, 4);
        blockSize_ = kDBase3BlockSize;
        nextFree_ = getLE(h);
        own_ = false;
        return;
    }
    unsigned char h[kFoxHeaderSize];
    if (size < 512) raiseDamaged(file_.path(), "intestazione del memo troncata");
    std::size_t got = file_.readAt(0, h, sizeof h);
    nextFree_ = getBE(h);
    blockSize_ = getBE(h + 4);
    // A zero block size would divide by zero in blocksFor and allocate.
    if (blockSize_ == 0 || blockSize_ > 65536) raiseDamaged(file_.path(), "dimensione del blocco");
    own_ = got == kFoxHeaderSize && std::memcmp(h + 8, kSignature, 8) == 0;
    free_.clear();
    if (own_) {
        // At most 63 entries fit: 512 + 4 + 63 * 8 = 1020 bytes. With 64-byte blocks, each extent
        // must start at block 16 or later, be non-empty and end at or before the next free block.
        std::uint32_t n = getBE(h + kFreeIndexOffset);
        if (n > kMaxFreeExtents) raiseDamaged(file_.path(), "indice dei blocchi liberi");
        for (std::uint32_t i = 0; i < n; ++i) {
            const unsigned char* e = h + kFreeIndexOffset + 4 + 8 * i;
            Extent x{getBE(e), getBE(e + 4)};
            if (x.first < kFoxHeaderSize / blockSize_ || x.count == 0 ||
                static_cast<std::uint64_t>(x.first) + x.count > nextFree_)
                raiseDamaged(file_.path(), "indice dei blocchi liberi");
            free_.push_back(x);
        }
    }
}

// Block size and signature are never rewritten. In an own FoxPro file the whole 512-byte index
// area is rewritten, so unused entries are zeroed.
void MemoFile::writeHeader() {
    if (format_ == MemoFormat::DBase3) {
        unsigned char h[4];
        putLE(h, nextFree_);
        file_.writeAt(0, h, 4);
        return;
    }
    unsigned char h[4];
    putBE(h, nextFree_);
    file_.writeAt(0, h, 4);
    if (!own_) return;
    unsigned char idx[kFoxHeaderSize - kFreeIndexOffset] = {};
    putBE(idx, static_cast<std::uint32_t>(free_.size()));
    for (std::size_t i = 0; i < free_.size(); ++i) {
        putBE(idx + 4 + 8 * i, free_[i].first);
        putBE(idx + 8 + 8 * i, free_[i].count);
    }
    file_.writeAt(kFreeIndexOffset, idx, sizeof idx);
}

// FoxPro with 64-byte blocks: a 100-byte text needs 108 bytes, which is 2 blocks. dBase III: a
// 512-byte text needs 514 bytes with its two terminators, which is 2 blocks.
std::uint32_t MemoFile::blocksFor(std::size_t textLength) const {
    std::uint64_t bytes = format_ == MemoFormat::DBase3 ? textLength + 2 : textLength + kMemoHeader;
    return static_cast<std::uint32_t>((bytes + blockSize_ - 1) / blockSize_);
}

// A foreign FoxPro file is only known to have the 512 header bytes checked by readHeader.
std::uint64_t MemoFile::headerBytes() const {
    if (format_ == MemoFormat::DBase3) return kDBase3BlockSize;
    return own_ ? kFoxHeaderSize : 512;
}

// Returns 0 both for an empty memo and on failure, so callers tell the two apart by `problem`
// alone.
std::uint32_t MemoFile::foxLength(std::uint32_t block, std::string& problem) {
    const std::uint64_t size = file_.size();
    const std::uint64_t offset = static_cast<std::uint64_t>(block) * blockSize_;
    if (offset < headerBytes()) {
        problem = "blocco memo " + std::to_string(block) + " nell'intestazione del file";
        return 0;
    }
    if (offset + kMemoHeader > size) {
        problem = "blocco memo " + std::to_string(block) + " oltre la fine del file";
        return 0;
    }
    unsigned char h[kMemoHeader];
    file_.readExact(offset, h, kMemoHeader);
    // 0 picture, 1 text, 2 object: anything else is not the start of a memo.
    if (getBE(h) > 2) {
        problem = "il blocco " + std::to_string(block) + " non \xE8 l'inizio di un memo";
        return 0;
    }
    const std::uint32_t length = getBE(h + 4);
    // The sum is computed in 64 bits, so a length near 4 GiB cannot wrap around and pass.
    if (offset + kMemoHeader + length > size) {
        problem = "il memo del blocco " + std::to_string(block) + " va oltre la fine del file";
        return 0;
    }
    return length;
}

// Reads in 512-byte chunks up to the first 0x1A; the second terminator byte is not checked. A text
// that reaches end of file, or grows past kMaxTextLength, without a terminator is reported as
// unterminated.
std::string MemoFile::dBase3Text(std::uint32_t block, std::string& problem) {
    const std::uint64_t size = file_.size();
    const std::uint64_t offset = static_cast<std::uint64_t>(block) * blockSize_;
    if (offset < headerBytes()) {
        problem = "blocco memo " + std::to_string(block) + " nell'intestazione del file";
        return {};
    }
    if (offset >= size) {
        problem = "blocco memo " + std::to_string(block) + " oltre la fine del file";
        return {};
    }
    std::string text;
    char buf[kDBase3BlockSize];
    std::uint64_t pos = offset;
    while (pos < size && text.size() <= kMaxTextLength) {
        std::size_t n = file_.readAt(pos, buf, sizeof buf);
        if (n == 0) break;
        const char* end = static_cast<const char*>(std::memchr(buf, 0x1A, n));
        if (end) {
            text.append(buf, static_cast<std::size_t>(end - buf));
            return text;
        }
        text.append(buf, n);
        pos += n;
    }
    problem = "il memo del blocco " + std::to_string(block) + " non ha il terminatore";
    return {};
}

// Runs the same checks as read and discards the text or length; only the problem is kept.
std::string MemoFile::problemAt(std::uint32_t block) {
    std::string problem;
    if (block == 0) return problem;
    if (format_ == MemoFormat::DBase3)
        dBase3Text(block, problem);
    else
        foxLength(block, problem);
    return problem;
}

// The size is rounded up to whole megabytes: 64 MB plus one byte reports 65 MB against a limit of
// 64.
std::string MemoFile::refusal(MemoFormat format, std::string_view text) {
    constexpr std::uint64_t kMB = 1024 * 1024;
    if (text.size() > kMaxTextLength)
        return "nota troppo lunga (" + std::to_string((text.size() + kMB - 1) / kMB) +
               " MB, al massimo " + std::to_string(kMaxTextLength / kMB) + " MB)";
    // The byte 0x1A ends a dBase III memo: the text after it would be lost.
    if (format == MemoFormat::DBase3 && text.find('\x1A') != std::string_view::npos)
        return "la nota contiene il carattere 0x1A, che in questo file memo ne segna la fine";
    return {};
}

std::string MemoFile::read(std::uint32_t block) {
    if (block == 0) return {};
    std::string problem;
    if (format_ == MemoFormat::DBase3) {
        std::string text = dBase3Text(block, problem);
        if (!problem.empty()) raiseDamaged(file_.path(), problem);
        return text;
    }
    if (ahead_) {
        // A search reading notes in file order takes them from the read-ahead window; a note
        // the window cannot vouch for is read and checked the usual way below.
        const std::uint64_t offset = static_cast<std::uint64_t>(block) * blockSize_;
        // A null result covers a block in the header, bytes past the end of the file, and a length
        // over the window size. Each of these falls through to foxLength, which raises the
        // matching damage.
        const auto* h = reinterpret_cast<const unsigned char*>(
            offset >= headerBytes() ? windowed(offset, kMemoHeader) : nullptr);
        if (h && getBE(h) <= 2) {
            const std::uint32_t length = getBE(h + 4);
            if (const char* text = windowed(offset + kMemoHeader, length))
                return std::string(text, length);
        }
    }
    // foxLength repeats the size checks against the current file size, then the text is read
    // exactly.
    const std::uint32_t length = foxLength(block, problem);
    if (!problem.empty()) raiseDamaged(file_.path(), problem);
    std::string text(length, '\0');
    file_.readExact(static_cast<std::uint64_t>(block) * blockSize_ + kMemoHeader, text.data(),
                    length);
    return text;
}

// Offset 20000 outside the window reloads 16384 bytes from 20000. Near the end of the file the
// read is short and the window shrinks, so a range past the end fails the second test. A request
// over 16 KiB returns null and keeps the current window.
const char* MemoFile::windowed(std::uint64_t offset, std::size_t size) {
    constexpr std::size_t kWindow = 16 * 1024;
    const auto inWindow = [&] {
        return offset >= windowStart_ && offset + size <= windowStart_ + window_.size();
    };
    if (!inWindow()) {
        if (size > kWindow) return nullptr;
        // The string is grown to full size first so readAt has room, then cut to what was actually
        // read.
        window_.resize(kWindow);
        window_.resize(file_.readAt(offset, window_.data(), kWindow));
        windowStart_ = offset;
        if (!inWindow()) return nullptr;
    }
    return window_.data() + (offset - windowStart_);
}

// The space taken is recomputed from the stored length with the same rounding as blocksFor, so
// write compares like with like.
std::uint32_t MemoFile::storedBlocks(std::uint32_t block) {
    std::string problem;
    const std::uint64_t length = format_ == MemoFormat::DBase3 ? dBase3Text(block, problem).size()
                                                               : foxLength(block, problem);
    if (!problem.empty()) raiseDamaged(file_.path(), problem);
    return blocksFor(length);
}

// Ignored for foreign files, zero counts and ranges past the next free block. Sorting by start
// lets touching or overlapping extents merge: [16,2] and [18,3] become [16,5].
void MemoFile::release(std::uint32_t first, std::uint32_t count) {
    if (!own_ || count == 0) return;
    if (static_cast<std::uint64_t>(first) + count > nextFree_) return;
    free_.push_back({first, count});
    std::sort(free_.begin(), free_.end(),
              [](const Extent& a, const Extent& b) { return a.first < b.first; });
    std::vector<Extent> merged;
    for (const Extent& e : free_) {
        if (!merged.empty() && merged.back().first + merged.back().count >= e.first) {
            std::uint32_t end =
                std::max(merged.back().first + merged.back().count, e.first + e.count);
            merged.back().count = end - merged.back().first;
        } else {
            merged.push_back(e);
        }
    }
    // Space freed at the end of the file gives the end back.
    if (!merged.empty() && merged.back().first + merged.back().count == nextFree_) {
        // With next free 34, a merged extent [30,4] moves next free back to 30 and leaves the
        // list. Only the last extent is checked, once.
        nextFree_ = merged.back().first;
        merged.pop_back();
    }
    // A full index forgets its smallest extent: that space is lost, never double-used.
    while (merged.size() > static_cast<std::size_t>(kMaxFreeExtents)) {
        auto smallest =
            std::min_element(merged.begin(), merged.end(),
                             [](const Extent& a, const Extent& b) { return a.count < b.count; });
        merged.erase(smallest);
    }
    free_ = std::move(merged);
}

// First fit in block order: needing 3 blocks from [20,2],[40,5] returns 40 and leaves [43,2]. Only
// when no extent fits is space taken at the next free block.
std::uint32_t MemoFile::allocate(std::uint32_t count) {
    for (std::size_t i = 0; i < free_.size(); ++i) {
        if (free_[i].count >= count) {
            std::uint32_t first = free_[i].first;
            free_[i].first += count;
            free_[i].count -= count;
            if (free_[i].count == 0) free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
            return first;
        }
    }
    std::uint32_t first = nextFree_;
    // Never place a memo over the header, whatever another writer left in it.
    std::uint32_t headerBlocks =
        format_ == MemoFormat::DBase3 ? 1 : (own_ ? kFoxHeaderSize : 512) / blockSize_;
    if (format_ != MemoFormat::DBase3 && (own_ ? kFoxHeaderSize : 512u) % blockSize_ != 0)
        ++headerBlocks;
    first = std::max(first, headerBlocks);
    // Data past the next free block (another writer's unpadded last memo) is not overwritten,
    // and a next free block past the end of the file (a damaged header) leaves no hole.
    std::uint64_t fileBlocks = (file_.size() + blockSize_ - 1) / blockSize_;
    // Own files trust the next free block, since freed tail space may still lie in the file.
    // Foreign files start after whatever the file holds.
    if (fileBlocks > first && !own_) first = static_cast<std::uint32_t>(fileBlocks);
    if (first > fileBlocks && fileBlocks <= 0xFFFFFFFFull)
        first = std::max(static_cast<std::uint32_t>(fileBlocks), headerBlocks);
    // The check is done in 64 bits, so the new next-free value cannot wrap past the largest 32-bit
    // block number.
    if (static_cast<std::uint64_t>(first) + count > 0xFFFFFFFFull)
        raiseFatal(
            engineFailure(gen::kLimit, sub::kWrite, "file memo pieno", file_.path(), "scrittura"));
    nextFree_ = first + count;
    return first;
}

// Padding with zeros to whole blocks keeps the next memo on a block boundary. FoxPro memos are
// always written with type 1.
void MemoFile::writeAt(std::uint32_t block, std::string_view text, std::uint32_t blocks) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(blocks) * blockSize_);
    if (format_ == MemoFormat::DBase3) {
        bytes.append(text);
        bytes.append("\x1A\x1A", 2);
    } else {
        unsigned char h[kMemoHeader];
        putBE(h, 1);
        putBE(h + 4, static_cast<std::uint32_t>(text.size()));
        bytes.append(reinterpret_cast<const char*>(h), kMemoHeader);
        bytes.append(text);
    }
    bytes.resize(static_cast<std::size_t>(blocks) * blockSize_, '\0');
    file_.writeAt(static_cast<std::uint64_t>(block) * blockSize_, bytes.data(), bytes.size());
}

// Read-only and refused texts fail before any lock is taken. In shared mode the header is reloaded
// under the lock, so the next free block and the extents include other stations' placements. The
// lock lasts until the header has been written.
std::uint32_t MemoFile::write(std::uint32_t oldBlock, std::string_view text) {
    window_.clear();  // what is written here is read from the file again
    if (readOnly_) {
        raiseFatal(engineFailure(gen::kReadOnly, sub::kReadOnly, "file in sola lettura",
                                 file_.path(), "scrittura"));
    }
    if (std::string why = refusal(format_, text); !why.empty())
        raiseFatal(engineFailure(gen::kDataWidth, sub::kDataWidth, why, file_.path(), "scrittura"));
    // An empty memo stays empty: nothing to place, free or write.
    if (oldBlock == 0 && text.empty()) return 0;
    AllocationLock guard(file_, shared_);
    if (shared_) readHeader();
    // An empty text over an old memo frees its blocks and returns 0.
    const std::uint32_t need = text.empty() ? 0 : blocksFor(text.size());
    std::uint32_t result = 0;
    if (oldBlock != 0) {
        std::uint32_t had = storedBlocks(oldBlock);
        if (need != 0 && need <= had) {
            writeAt(oldBlock, text, need);
            release(oldBlock + need, had - need);
            writeHeader();
            return oldBlock;
        }
        // Freeing before allocating lets the new text reuse the old blocks. For example, an old
        // memo at the end of the file moves the next free block back to its start.
        release(oldBlock, had);
    }
    if (need != 0) {
        result = allocate(need);
        writeAt(result, text, need);
    }
    writeHeader();
    return result;
}

}  // namespace velt::engine
