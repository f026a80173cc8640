/*
 * Implements the compound index file: create writes a fresh compound header and an empty tag
 * directory page, open reads an existing one, and both then load every tag header the directory
 * lists. Every write goes through writeAt, which drops the cached node heads for the written range
 * and grows the cached file size. Sessions call beginRead/beginWrite and the matching end methods;
 * depth counters let sessions nest, so inner ones take no further lock. A new outer session
 * revalidates the cache against the header's change counter. create and open each hold a session
 * while the directory loads, so loadDirectory always runs under a lock or in exclusive mode.
 */
#include "data/engine/cdx_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <random>

#include "data/engine/cdx_internal.h"
#include "data/engine/lock_scheme.h"

namespace velt::engine {

using namespace cdx;

namespace {

// Size of the compound header and of every tag header; loadDirectory reads this many bytes at each
// tag's offset.
constexpr std::uint32_t kHeaderSize = 1024;
// The directory's root page sits right after the compound header, so a new file is the header plus
// one page.
constexpr std::uint32_t kDirectoryRoot = 1024;
// Tag names are cut or padded to this width to form directory keys.
constexpr int kDirectoryKeyLength = 10;

// Per-thread generator, seeded once per thread; it picks read lock bytes and the starting change
// counter of a new file.
std::uint64_t randomNumber() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return rng();
}

// Readers lock one byte of the index read range, each a random one, so that they do not queue.
std::uint64_t randomLockByte() {
    // The range bounds are inclusive, so both ends are counted and either end byte can be picked.
    constexpr std::uint64_t span = lockscheme::kIndexReadLast - lockscheme::kIndexReadFirst + 1;
    return lockscheme::kIndexReadFirst + randomNumber() % span;
}

// Takes at most `length` bytes starting at `start` and cuts them at the first NUL. Callers have
// already checked that start + length stays within the 512-byte pool.
std::string poolText(const std::uint8_t* pool, std::uint32_t start, std::uint32_t length) {
    std::string text(reinterpret_cast<const char*>(pool + start), length);
    auto nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

// For example, "orders" becomes "ORDERS    " and "customer_id" becomes "CUSTOMER_I". Only a to z
// are upper-cased, so other bytes compare exactly.
std::string tagKey(std::string_view name) {
    std::string key(name.substr(0, kDirectoryKeyLength));
    for (auto& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    key.resize(kDirectoryKeyLength, ' ');
    return key;
}

}  // namespace

namespace cdx {

void raiseArgument(const std::string& path, int subCode, const std::string& detail) {
    raiseFatal(engineFailure(gen::kArgument, subCode, detail, path, "creazione dell'indice"));
}

void raiseLimit(const std::string& path, const std::string& detail) {
    raiseFatal(engineFailure(gen::kLimit, sub::kWrite, detail, path, "scrittura"));
}

}  // namespace cdx

CdxFile::CdxFile(OsFile file, Options options)
    : file_(std::move(file)), options_(options), cache_(std::make_unique<Cache>()) {}

CdxFile::~CdxFile() = default;

// A short read means the requested page lies past the end of the file, which is reported as damage
// rather than returned partly filled.
void CdxFile::readAt(std::uint64_t offset, void* buffer, std::size_t size) {
    if (file_.readAt(offset, buffer, size) != size)
        raiseDamaged(path(), "pagina oltre la fine del file");
}

std::size_t CdxFile::readUpTo(std::uint64_t offset, void* buffer, std::size_t size) {
    return file_.readAt(offset, buffer, size);
}

// The cached size must grow here, because the bounds checks in loadDirectory use it and would
// otherwise reject pages this process just appended.
void CdxFile::writeAt(std::uint64_t offset, const void* buffer, std::size_t size) {
    file_.writeAt(offset, buffer, size);
    cache_->heads.forget(offset, size);
    cache_->fileSize = std::max<std::uint64_t>(cache_->fileSize, offset + size);
}

void CdxFile::checkWritable() {
    if (options_.readOnly)
        raiseFatal(engineFailure(gen::kReadOnly, sub::kReadOnly, "indice aperto in sola lettura",
                                 path(), "scrittura"));
}

std::unique_ptr<CdxFile> CdxFile::create(const std::string& path, Options options) {
    // create must write the header, so a read-only request is overridden.
    options.readOnly = false;
    OsFile file;
    if (int err = options.createNew ? file.createNew(path) : file.create(path))
        raiseSystem(gen::kCreate, sub::kCreate, err, path, "creazione");
    std::unique_ptr<CdxFile> cdx(new CdxFile(std::move(file), options));
    // The write session starts on an empty file: the counter read in revalidate comes up short, so
    // no counter is bumped, and the cached size becomes 0 until writeAt grows it.
    auto session = cdx->writeSession();
    std::uint8_t header[kHeaderSize] = {};
    putLe32(header, kDirectoryRoot);
    putLe16(header + 12, kDirectoryKeyLength);
    header[14] = 0xE0;
    header[15] = 1;
    // Seeds the change counter at a random value after the session has begun, so this write stands
    // as the counter's first value.
    putLe32(header + 8, static_cast<std::uint32_t>(randomNumber()));
    // Condition text at pool offset 1, one byte long, and key text one byte long: two empty texts,
    // each just its NUL, laid out as writeTagHeader lays them out.
    putLe16(header + 504, 1);
    putLe16(header + 506, 1);
    putLe16(header + 510, 1);
    cdx->writeAt(0, header, sizeof header);
    Node directory;
    directory.root = true;
    directory.keyLength = kDirectoryKeyLength;
    std::uint8_t page[kPageSize];
    encodeNode(directory, ' ', page);
    cdx->writeAt(kDirectoryRoot, page, sizeof page);
    // The cached size is now 1024 plus one page, so the size check at the start of loadDirectory
    // passes.
    cdx->loadDirectory();
    return cdx;
}

std::unique_ptr<CdxFile> CdxFile::open(const std::string& path, Options options) {
    OsFile file;
    auto access = options.readOnly ? OsFile::Access::ReadOnly : OsFile::Access::ReadWrite;
    if (int err = file.open(path, access))
        raiseSystem(gen::kOpen, sub::kOpen, err, path, "apertura");
    std::unique_ptr<CdxFile> cdx(new CdxFile(std::move(file), options));
    auto session = cdx->readSession();
    cdx->loadDirectory();
    return cdx;
}

void CdxFile::loadDirectory() {
    // The cached size was set by revalidate, or by the exclusive-mode branch of
    // beginRead/beginWrite.
    if (cache_->fileSize <= kHeaderSize) raiseDamaged(path(), "file di 1024 byte o meno");
    std::uint8_t header[kHeaderSize];
    readAt(0, header, sizeof header);
    int keyLength = static_cast<int>(le16(header + 12));
    if (keyLength < 1 || keyLength > kCdxMaxKeyLength)
        raiseDamaged(path(), "lunghezza della chiave dell'elenco dei tag impossibile");
    directory_.reset(new CdxTag());
    directory_->file_ = this;
    directory_->headerOffset_ = 0;
    directory_->keyLength_ = keyLength;
    directory_->name_ = "";

    std::vector<std::unique_ptr<CdxTag>> tags;
    CdxSpot spot = CdxTree::firstSpot(*directory_);
    // Caps the walk so that a directory whose sibling chain loops raises damage instead of
    // hanging.
    std::size_t steps = 0, limit = CdxTree::maxSteps(*this) * 64;
    while (CdxTree::settle(*directory_, spot)) {
        if (++steps > limit) raiseDamaged(path(), "elenco dei tag ciclico");
        const std::uint8_t* key = spot.leaf->key(spot.index);
        std::uint32_t offset = spot.leaf->recnos[spot.index];
        // Advances before the checks below, so settle moves on to the next leaf when this one is
        // used up.
        ++spot.index;
        std::string name(reinterpret_cast<const char*>(key), keyLength);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
        // The offset must be page-aligned, lie past the compound header, and leave a whole
        // 1024-byte header inside the file.
        if (offset % kPageSize != 0 || offset < kHeaderSize ||
            std::uint64_t(offset) + kHeaderSize > cache_->fileSize)
            raiseDamaged(path(), "intestazione del tag " + name + " fuori dal file");
        std::uint8_t h[kHeaderSize];
        readAt(offset, h, sizeof h);
        auto tag = std::unique_ptr<CdxTag>(new CdxTag());
        tag->file_ = this;
        tag->name_ = name;
        tag->headerOffset_ = offset;
        tag->keyLength_ = static_cast<int>(le16(h + 12));
        if (tag->keyLength_ < 1 || tag->keyLength_ > kCdxMaxKeyLength)
            raiseDamaged(path(), "lunghezza della chiave del tag " + name + " impossibile");
        tag->unique_ = (h[14] & 0x01) != 0;
        tag->descending_ = le16(h + 502) != 0;
        std::uint32_t forStart = le16(h + 504), forLength = le16(h + 506);
        std::uint32_t keyStart = le16(h + 508), keyTextLength = le16(h + 510);
        if (forStart + forLength > 512 || keyStart + keyTextLength > 512)
            raiseDamaged(path(), "espressioni del tag " + name + " fuori dall'intestazione");
        tag->keyExpr_ = poolText(h + 512, keyStart, keyTextLength);
        // A condition length of 1 is just the terminating NUL, so the text is read only when the
        // flag bit is set or there is more than that.
        tag->forExpr_ = (h[14] & 0x08) || forLength > 1 ? poolText(h + 512, forStart, forLength)
                                                        : std::string();
        // Keep a type the caller declared on an earlier read of the same tag.
        for (auto& old : tags_)
            if (old->name_ == tag->name_ && old->keyLength_ == tag->keyLength_)
                tag->type_ = old->type_;
        tags.push_back(std::move(tag));
    }
    // The list is replaced only after every header has passed its checks, so a damage failure
    // partway through leaves the previous tags in place.
    tags_ = std::move(tags);
}

// Layout: key text at pool offset 0 with its NUL, then the condition right after it. For key
// "NAME" and no condition, keyText is 5, the condition starts at 5, and its length is 1. The
// zeroed buffer supplies the NULs.
void CdxFile::writeTagHeader(const CdxTag& tag, std::uint32_t root) {
    std::uint8_t h[kHeaderSize] = {};
    putLe32(h, root);
    putLe16(h + 12, static_cast<std::uint32_t>(tag.keyLength_));
    h[14] = static_cast<std::uint8_t>(0x60 | (tag.forExpr_.empty() ? 0 : 0x08) |
                                      (tag.unique_ ? 0x01 : 0));
    h[15] = 1;
    auto keyText = static_cast<std::uint32_t>(tag.keyExpr_.size() + 1);
    auto forText = static_cast<std::uint32_t>(tag.forExpr_.size() + 1);
    putLe16(h + 502, tag.descending_ ? 1 : 0);
    putLe16(h + 504, keyText);
    putLe16(h + 506, forText);
    putLe16(h + 508, 0);
    putLe16(h + 510, keyText);
    std::memcpy(h + 512, tag.keyExpr_.data(), tag.keyExpr_.size());
    std::memcpy(h + 512 + keyText, tag.forExpr_.data(), tag.forExpr_.size());
    writeAt(tag.headerOffset_, h, sizeof h);
    // Records the new root in the cache under the tag's header offset, so later lookups need not
    // reread the header.
    cache_->roots[tag.headerOffset_] = root;
}

// Rebuilds the whole directory as a single root leaf, with entries in upper-cased name order.
void CdxFile::writeDirectory() {
    Node dir;
    dir.leaf = true;
    dir.root = true;
    dir.keyLength = directory_->keyLength_;
    std::vector<std::pair<std::string, std::uint32_t>> entries;
    for (auto& t : tags_) entries.emplace_back(tagKey(t->name_), t->headerOffset_);
    std::sort(entries.begin(), entries.end());
    for (auto& [name, offset] : entries) {
        std::string key = name;
        key.resize(dir.keyLength, ' ');
        dir.insertAt(dir.count(), reinterpret_cast<const std::uint8_t*>(key.data()), offset);
    }
    std::uint8_t header[16];
    readAt(0, header, sizeof header);
    // Reuses the directory root offset stored in the header, falling back to the standard page
    // when that offset is misaligned or inside the header.
    dir.offset = le32(header);
    if (dir.offset % kPageSize != 0 || dir.offset < kHeaderSize) dir.offset = kDirectoryRoot;
    std::uint8_t page[kPageSize];
    // encodeNode fails when the entries do not fit in one page; that is reported as a limit
    // failure.
    if (!encodeNode(dir, ' ', page)) raiseLimit(path(), "troppi tag nel file indice");
    writeAt(dir.offset, page, sizeof page);
    cache_->nodes.erase(dir.offset);
    // The generation bump tells cursors and cached state that pages may have changed.
    ++generation_;
}

std::vector<CdxTag*> CdxFile::tags() {
    std::vector<CdxTag*> out;
    for (auto& t : tags_) out.push_back(t.get());
    return out;
}

CdxTag* CdxFile::tag(std::string_view name) {
    // Matches case-insensitively over the first 10 characters only, the same way directory keys
    // are formed.
    std::string wanted = tagKey(name);
    for (auto& t : tags_)
        if (tagKey(t->name_) == wanted) return t.get();
    return nullptr;
}

CdxTag* CdxFile::tag(std::size_t index) {
    return index < tags_.size() ? tags_[index].get() : nullptr;
}

void CdxFile::flush() {
    if (!options_.readOnly) file_.syncWrites();
}

void CdxFile::replace(const std::string& path) {
    checkWritable();
    // Syncs before the rename so the data is on disk before the new name replaces the old file.
    file_.sync();
    if (int err = file_.renameTo(path))
        raiseSystem(gen::kWrite, sub::kWrite, err, path, "scrittura");
}

// Locks and sessions.

CdxFile::Session::Session(CdxFile* file, bool write) : file_(file), write_(write) {
    if (write_)
        file_->beginWrite();
    else
        file_->beginRead();
}

CdxFile::Session::Session(Session&& other) noexcept : file_(other.file_), write_(other.write_) {
    // Clearing the source leaves exactly one Session responsible for the unlock.
    other.file_ = nullptr;
}

CdxFile::Session::~Session() {
    if (!file_) return;
    try {
        if (write_)
            file_->endWrite();
        else
            file_->endRead();
    } catch (...) {
        // An unlock that fails leaves the lock to the close of the file.
    }
}

CdxFile::Session CdxFile::readSession() {
    return Session(this, false);
}
CdxFile::Session CdxFile::writeSession() {
    return Session(this, true);
}

// Under a fresh lock: the cached pages stay only when the change counter (compound header bytes
// 8-11, bumped by every write session, started at a random value by create) shows that nobody
// wrote since; otherwise they go, and the file size is read again.
void CdxFile::revalidate(bool writing) {
    std::uint8_t b[4];
    // A file shorter than 12 bytes gives no counter, so the cache is always cleared and the
    // counter is not bumped.
    bool known = file_.readAt(8, b, sizeof b) == sizeof b;
    std::uint32_t counter = known ? le32(b) : 0;
    auto& c = *cache_;
    if (!known || !c.stampKnown || counter != c.stamp) {
        c.clear();
        ++generation_;
        c.fileSize = file_.size();
        c.stamp = counter;
        c.stampKnown = known;
    }
    if (writing && known) {
        // Stores the bumped value in the cache too, so this process's next session keeps its pages
        // unless someone else writes in between.
        putLe32(b, ++c.stamp);
        writeAt(8, b, sizeof b);
    }
}

void CdxFile::beginRead() {
    // Nested sessions, and reads under a write lock, take no lock of their own.
    if (readDepth_++ > 0 || writeDepth_ > 0) return;
    try {
        if (!options_.exclusive) {
            // Each outer read session picks a fresh byte.
            lockByte_ = randomLockByte();
            file_.lock(lockByte_, 1, false, true);
            revalidate(false);
        } else if (cache_->fileSize == 0) {
            cache_->fileSize = file_.size();
        }
    } catch (...) {
        // Undoes the depth count on failure so that a later session tries the lock again.
        --readDepth_;
        throw;
    }
}

void CdxFile::endRead() {
    if (--readDepth_ > 0 || writeDepth_ > 0) return;
    if (!options_.exclusive) file_.unlock(lockByte_, 1);
}

void CdxFile::beginWrite() {
    checkWritable();
    if (writeDepth_++ > 0) return;
    try {
        if (!options_.exclusive) {
            // Drops the read byte before waiting, so the write session holds no read lock while it
            // waits.
            if (readDepth_ > 0) file_.unlock(lockByte_, 1);
            file_.lock(lockscheme::kIndexWriteOffset, lockscheme::kIndexWriteLength, true, true);
            revalidate(true);
        } else if (cache_->fileSize == 0) {
            cache_->fileSize = file_.size();
        }
    } catch (...) {
        --writeDepth_;
        throw;
    }
}

void CdxFile::endWrite() {
    if (--writeDepth_ > 0) return;
    if (options_.exclusive) return;
    if (readDepth_ > 0) {
        // Back to the read lock without a gap: the byte turns shared, the rest is released.
        // Turning a lock this file holds alone into a shared one cannot conflict.
        [[maybe_unused]] bool shared = file_.lock(lockByte_, 1, false, false);
        assert(shared);
        // The write range is released around the kept byte. With a write range at offset 100 of
        // length 20 and lockByte_ 105, this releases 100-104 and then 106-119.
        file_.unlock(lockscheme::kIndexWriteOffset, lockByte_ - lockscheme::kIndexWriteOffset);
        std::uint64_t after = lockByte_ + 1;
        std::uint64_t end = lockscheme::kIndexWriteOffset + lockscheme::kIndexWriteLength;
        if (after < end) file_.unlock(after, end - after);
    } else {
        file_.unlock(lockscheme::kIndexWriteOffset, lockscheme::kIndexWriteLength);
    }
}

}  // namespace velt::engine
