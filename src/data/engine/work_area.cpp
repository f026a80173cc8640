/*
 * Keeps one open table with its memo file, a buffer holding the current row and the position state
 * (row number, end, start, found), and moves through the rows either in physical order or through
 * the active order. Changes are made lazily: put, markDeleted and recall edit only the buffer and
 * mark it hot, and commit writes it back and updates the indexes. Every move, lock change, flush
 * and close calls commit first, so a pending row is never lost or written at the wrong row. On a
 * shared table, writing needs the row lock or the table lock, both taken as byte ranges through
 * lockscheme offsets on the table's file.
 */
#include "data/engine/work_area.h"

#include <strings.h>

#include <algorithm>

#include "data/engine/engine_failure.h"
#include "data/engine/field_codec.h"
#include "data/engine/lock_scheme.h"
#include "data/engine/settings.h"
#include "data/engine/work_areas.h"

namespace velt::engine {

void WorkArea::requireOpen() const {
    if (!isOpen()) {
        raiseFatal(engineFailure(gen::kNoTable, sub::kArgument, "nessuna tabella aperta", {},
                                 "area " + std::to_string(number_)));
    }
}

void WorkArea::requireWritable(const char* operation) {
    requireOpen();
    if (dbf_.readOnly()) {
        raiseFatal(engineFailure(gen::kReadOnly, sub::kReadOnly, "tabella in sola lettura",
                                 dbf_.path(), operation));
    }
}

// Closing first commits and releases any table this area held before. Only a table held elsewhere
// yields false; every other failure is raised.
bool WorkArea::open(const std::string& path, const OpenOptions& options) {
    close();
    const std::string file = tablePath(path);
    std::string alias = options.alias.empty() ? baseName(file) : options.alias;
    if (WorkAreas::aliasInUse(alias, number_)) {
        raiseFatal(
            engineFailure(gen::kArgument, sub::kArgument, "alias gi\xE0 in uso", file, alias));
    }
    if (dbf_.open(file, options.shared, options.readOnly) == DbfFile::OpenResult::InUse)
        return false;
    if (dbf_.memoFormat() != MemoFormat::None) {
        try {
            memo_.open(memoPath(file), dbf_.memoFormat(), options.shared, options.readOnly);
        } catch (...) {
            dbf_.close();
            throw;
        }
    }
    // The alias and the position are set only once both files are open, so a failed open leaves
    // the area closed.
    alias_ = alias;
    active_ = 0;
    goTop();
    return true;
}

void WorkArea::close() {
    if (!isOpen()) return;
    // Files and state go whether or not the pending row could be written: a row buffer kept
    // after a failed close would be written into whatever table this work area opens next.
    struct Release {
        WorkArea& area;
        ~Release() {
            area.closeIndexes();
            area.memo_.close();
            area.dbf_.close();
            area.alias_.clear();
            area.rowLocks_.clear();
            area.tableLocked_ = false;
            area.hot_ = area.newRow_ = false;
            area.oldKeys_.clear();
            area.recno_ = 0;
            area.eof_ = true;
            area.bof_ = area.found_ = area.modified_ = false;
            area.active_ = 0;
        }
    } release{*this};
    commit();
    if (modified_) dbf_.touchDate();
    // unlockAll commits again, which writes nothing here because commit above already cleared
    // hot_; the row was written while its locks were still held.
    unlockAll();
}

// Clearing hot_ makes the commit inside close write nothing, and clearing modified_ leaves the
// table's date untouched.
void WorkArea::closeWithoutWriting() {
    hot_ = newRow_ = modified_ = false;
    oldKeys_.clear();
    close();
}

std::uint32_t WorkArea::rowCount() {
    requireOpen();
    // A shared table is counted again each time, because other stations may have appended rows
    // since the last count.
    return dbf_.shared() ? dbf_.refreshRowCount() : dbf_.rowCount();
}

// The end position is one past the last row, for example 11 for a table of 10 rows. The buffer is
// a blank row, so fields read there come back blank.
void WorkArea::setEof() {
    recno_ = dbf_.rowCount() + 1;
    row_ = dbf_.blankRow();
    eof_ = true;
}

void WorkArea::loadRow(std::uint32_t recno) {
    // A row beyond the known count may have been appended by another station, so the count is
    // refreshed before reading. Row 0 or a failed read leads to the end position.
    if (recno > dbf_.rowCount() && dbf_.shared()) dbf_.refreshRowCount();
    if (recno >= 1 && dbf_.readRow(recno, row_)) {
        recno_ = recno;
        eof_ = false;
    } else {
        setEof();
    }
}

bool WorkArea::visible() {
    if (eof_) return false;
    return !(settings().deletedHidden && row_[0] == '*');
}

void WorkArea::physicalSeekFirst(std::uint32_t from, int direction) {
    std::uint32_t count = dbf_.rowCount();
    // r is signed and 64 bits wide, so stepping back from row 1 gives 0 and stops the loop instead
    // of wrapping around. For example, from = 0 with direction -1 never enters the loop and goes
    // straight to the end position.
    for (std::int64_t r = from; r >= 1 && r <= count; r += direction) {
        loadRow(static_cast<std::uint32_t>(r));
        if (visible()) return;
    }
    setEof();
}

void WorkArea::goTop() {
    requireOpen();
    commit();
    if (dbf_.shared()) dbf_.refreshRowCount();
    found_ = false;
    if (activeOrder()) {
        orderGoTop();
    } else {
        physicalSeekFirst(1, +1);
    }
    // A table with no visible rows is at its start and its end together.
    bof_ = eof_;
}

void WorkArea::goBottom() {
    requireOpen();
    commit();
    if (dbf_.shared()) dbf_.refreshRowCount();
    found_ = false;
    if (activeOrder()) {
        orderGoBottom();
    } else {
        physicalSeekFirst(dbf_.rowCount(), -1);
    }
    bof_ = eof_;
}

void WorkArea::skip(long n) {
    requireOpen();
    commit();
    found_ = false;
    bof_ = false;
    if (activeOrder()) {
        orderSkip(n);
        return;
    }
    // A skip of 0 rereads the current row, which picks up another station's change to it.
    if (n == 0) {
        loadRow(recno_);
        return;
    }
    if (dbf_.shared()) dbf_.refreshRowCount();
    if (n > 0) {
        // Each step searches from the row after the current one, so deleted rows that are hidden
        // are passed over. Stepping stops early once the end is reached.
        for (long i = 0; i < n && !eof_; ++i) physicalSeekFirst(recno_ + 1, +1);
        return;
    }
    for (long i = 0; i < -n; ++i) {
        // From the end position the search starts at the last row. From row 1, from is 0, the
        // search finds nothing, and the block below puts the area back where it was.
        std::uint32_t from = eof_ ? dbf_.rowCount() : recno_ - 1;
        std::uint32_t before = recno_;
        bool wasEof = eof_;
        physicalSeekFirst(from, -1);
        if (eof_) {
            // Nothing before: stay on the first visible row and report the start of the table.
            if (wasEof) {
                setEof();
            } else {
                loadRow(before);
            }
            bof_ = true;
            return;
        }
    }
}

void WorkArea::goTo(std::uint32_t recno) {
    requireOpen();
    commit();
    found_ = false;
    bof_ = false;
    loadRow(recno);
}

bool WorkArea::seek(const Value& key, bool soft) {
    requireOpen();
    commit();
    bof_ = false;
    if (!activeOrder()) {
        raiseFatal(engineFailure(gen::kNoOrder, sub::kNoOrder, "nessun indice attivo", dbf_.path(),
                                 "ricerca"));
    }
    // The outcome of the seek is kept in found_ and stays there until the next move clears it.
    found_ = orderSeek(key, soft);
    return found_;
}

bool WorkArea::locate(const RowPredicate& predicate, bool fromTop) {
    requireOpen();
    // When not starting from the top, the search begins at the row after the current one, so
    // calling locate again finds the next match.
    if (fromTop) {
        goTop();
    } else {
        skip(1);
    }
    while (!eof_) {
        if (predicate(*this)) {
            found_ = true;
            return true;
        }
        skip(1);
    }
    found_ = false;
    return false;
}

// Returns the 1-based position of the field whose name matches in full, ignoring case, or 0 when
// no field matches.
int WorkArea::fieldPos(std::string_view name) const {
    const auto& fs = dbf_.fields();
    for (std::size_t i = 0; i < fs.size(); ++i) {
        if (fs[i].name.size() == name.size() &&
            strncasecmp(fs[i].name.c_str(), name.data(), name.size()) == 0)
            return static_cast<int>(i + 1);
    }
    return 0;
}

const FieldInfo& WorkArea::field(int pos) const {
    requireOpen();
    if (pos < 1 || pos > fieldCount()) {
        raiseFatal(engineFailure(gen::kBound, sub::kArgument, "campo inesistente", dbf_.path(),
                                 "campo " + std::to_string(pos)));
    }
    return dbf_.fields()[static_cast<std::size_t>(pos - 1)];
}

namespace {
int namedPos(const WorkArea& area, std::string_view name) {
    int pos = area.fieldPos(name);
    if (pos == 0) {
        raiseFatal(engineFailure(gen::kArgument, sub::kArgument, "campo inesistente", area.path(),
                                 std::string(name)));
    }
    return pos;
}
}  // namespace

std::uint32_t WorkArea::memoBlock(const FieldInfo& f) const {
    return memoBlockOf(std::string_view(row_).substr(static_cast<std::size_t>(f.offset),
                                                     static_cast<std::size_t>(f.width)));
}

std::string WorkArea::memoProblem(int pos) {
    const FieldInfo& f = field(pos);
    if (f.type != 'M') return {};
    const std::string_view text = std::string_view(row_).substr(static_cast<std::size_t>(f.offset),
                                                                static_cast<std::size_t>(f.width));
    // Blanks, then the block number, then blanks: what any writer of the format leaves.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    const std::string_view digits = text.substr(first, last + 1 - first);
    std::uint64_t block = 0;
    for (char c : digits) {
        // The limit is tested before each multiplication, so block stays far inside 64 bits. The
        // check after the loop catches the last digit pushing it over, as "4294967296" does.
        if (c < '0' || c > '9' || block > 0xFFFFFFFFull)
            return "riferimento al memo non valido \"" + std::string(text) + "\"";
        block = block * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (block > 0xFFFFFFFFull)
        return "riferimento al memo non valido \"" + std::string(text) + "\"";
    if (!memo_.isOpen()) return "manca il file memo";
    return memo_.problemAt(static_cast<std::uint32_t>(block));
}

Value WorkArea::get(int pos) {
    const FieldInfo& f = field(pos);
    // A memo field holds a block number, and its text comes from the memo file.
    if (f.type == 'M') return Value(memo_.read(memoBlock(f)));
    return decodeField(f, std::string_view(row_).substr(static_cast<std::size_t>(f.offset),
                                                        static_cast<std::size_t>(f.width)));
}

std::string_view WorkArea::fieldBytes(int pos) const {
    const FieldInfo& f = field(pos);
    return std::string_view(row_).substr(static_cast<std::size_t>(f.offset),
                                         static_cast<std::size_t>(f.width));
}

Value WorkArea::get(std::string_view name) {
    requireOpen();
    return get(namedPos(*this, name));
}

void WorkArea::makeHot() {
    if (eof_) {
        raiseFatal(engineFailure(gen::kBound, sub::kArgument, "nessuna riga corrente", dbf_.path(),
                                 "scrittura"));
    }
    // On an exclusive table no lock is needed. On a shared one, either the table lock or this
    // row's lock must be held.
    if (dbf_.shared() && !tableLocked_ && rowLocks_.count(recno_) == 0) {
        raiseFatal(engineFailure(gen::kUnlocked, sub::kUnlocked, "riga non bloccata", dbf_.path(),
                                 "scrittura"));
    }
    // The old keys are captured once, before the first change, so that commit can take them out of
    // the indexes. A freshly appended row has no keys in the indexes yet.
    if (!hot_) {
        if (!newRow_) captureOldKeys();
        hot_ = true;
    }
}

void WorkArea::put(int pos, const Value& value) {
    requireWritable("scrittura");
    const FieldInfo& f = field(pos);
    std::string bytes;
    // The type is checked before makeHot, so a value of the wrong type leaves the row neither
    // changed nor hot. The memo text is written to the memo file right away, and only the row's
    // block number waits for commit.
    if (f.type == 'M') {
        if (!value.isText()) {
            raiseFatal(engineFailure(gen::kDataType, sub::kDataType, "tipo di dato errato",
                                     dbf_.path(), f.name));
        }
        makeHot();
        std::uint32_t block = memo_.write(memoBlock(f), value.text());
        bytes = memoBlockText(block);
    } else {
        EncodeResult r = encodeField(f, value, bytes);
        if (r == EncodeResult::WrongType) {
            raiseFatal(engineFailure(gen::kDataType, sub::kDataType, "tipo di dato errato",
                                     dbf_.path(), f.name));
        }
        makeHot();
    }
    row_.replace(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width), bytes);
}

void WorkArea::put(std::string_view name, const Value& value) {
    requireOpen();
    put(namedPos(*this, name), value);
}

bool WorkArea::deleted() const {
    return isOpen() && !eof_ && row_[0] == '*';
}

void WorkArea::markDeleted() {
    requireWritable("cancellazione");
    // A row that is already deleted is not marked hot. At the end position makeHot raises.
    if (row_[0] == '*' && !eof_) return;
    makeHot();
    row_[0] = '*';
}

void WorkArea::recall() {
    requireWritable("ripristino");
    if (eof_ || row_[0] != '*') return;
    makeHot();
    row_[0] = ' ';
}

void WorkArea::commit() {
    if (!hot_) return;
    // newRow_ is still set while updateIndexes runs and is cleared only after it.
    dbf_.writeRow(recno_, row_);
    modified_ = true;
    hot_ = false;
    updateIndexes();
    newRow_ = false;
}

bool WorkArea::append() {
    requireWritable("aggiunta");
    commit();
    // The index check comes before any lock is taken or any row is added.
    checkIndexesMaintainable();
    const bool locking = dbf_.shared();
    std::uint32_t recno = 0;
    // The append lock waits for the other stations, and the count is refreshed under it. With 10
    // rows counted, recno becomes 11 and that row's lock is taken before the row exists.
    if (locking) dbf_.file().lock(lockscheme::kAppendOffset, lockscheme::kAppendLength, true, true);
    try {
        if (locking) dbf_.refreshRowCount();
        recno = dbf_.rowCount() + 1;
        if (locking && !tableLocked_) {
            // The new row is locked before any other station can count it, so nobody changes
            // it before its first write.
            for (std::uint32_t r : rowLocks_) dbf_.file().unlock(lockscheme::rowOffset(r), 1);
            rowLocks_.clear();
            if (!dbf_.file().lock(lockscheme::rowOffset(recno), lockscheme::kRowLength, true)) {
                dbf_.file().unlock(lockscheme::kAppendOffset, lockscheme::kAppendLength);
                raiseDefaultable(engineFailure(gen::kAppendLock, sub::kAppendLock,
                                               "riga aggiunta non bloccabile", dbf_.path(),
                                               "aggiunta"));
                // This is reached only when raiseDefaultable returns. The append lock has already
                // been released, and no row lock is held any more.
                return false;
            }
            rowLocks_.insert(recno);
        }
        // The row number that appendRow returns is the one used from here on.
        recno = dbf_.appendRow(dbf_.blankRow());
    } catch (...) {
        if (locking) dbf_.file().unlock(lockscheme::kAppendOffset, lockscheme::kAppendLength);
        throw;
    }
    if (locking) dbf_.file().unlock(lockscheme::kAppendOffset, lockscheme::kAppendLength);
    recno_ = recno;
    row_ = dbf_.blankRow();
    eof_ = bof_ = found_ = false;
    // The blank row enters the indexes when the row is written.
    hot_ = true;
    newRow_ = true;
    return true;
}

void WorkArea::flush() {
    requireOpen();
    commit();
    // A read-only table has nothing to flush, so nothing more is done after the commit.
    if (dbf_.readOnly()) return;
    if (modified_) dbf_.touchDate();
    modified_ = false;
    // Only the files written since the last flush wait for the disk.
    dbf_.file().syncWrites();
    if (memo_.isOpen()) memo_.sync();
    flushIndexes();
}

void WorkArea::pack(const std::vector<std::string>& outdatedFiles) {
    requireWritable("compattazione");
    // Packing rewrites the whole table, so it is refused on a shared table.
    if (dbf_.shared()) {
        raiseFatal(engineFailure(gen::kShared, sub::kExclusive, "uso esclusivo richiesto",
                                 dbf_.path(), "compattazione"));
    }
    commit();
    try {
        dbf_.pack(outdatedFiles);
    } catch (...) {
        // The file may be waiting for its next open to finish the switch: nothing more is
        // written through this work area.
        hot_ = modified_ = false;
        close();
        throw;
    }
    rebuildIndexes();
    goTop();
}

DbfFile::Uncounted WorkArea::uncountedRows() {
    requireOpen();
    commit();
    return dbf_.uncounted();
}

DbfFile::Uncounted WorkArea::recoverUncountedRows() {
    requireWritable("recupero delle righe");
    if (dbf_.shared()) {
        raiseFatal(engineFailure(gen::kShared, sub::kExclusive, "uso esclusivo richiesto",
                                 dbf_.path(), "recupero delle righe"));
    }
    commit();
    DbfFile::Uncounted found = dbf_.countUncounted();
    // The indexes are rebuilt and the position reset only when rows were actually recovered.
    if (found.rows > 0) {
        rebuildIndexes();
        goTop();
    }
    return found;
}

bool WorkArea::rowLocked(std::uint32_t recno) const {
    if (!isOpen()) return false;
    // On an exclusive table every row counts as locked.
    if (!dbf_.shared()) return true;
    return tableLocked_ || rowLocks_.count(recno) != 0;
}

std::vector<std::uint32_t> WorkArea::lockedRows() const {
    return {rowLocks_.begin(), rowLocks_.end()};
}

bool WorkArea::lockRow(std::uint32_t recno) {
    requireOpen();
    if (!dbf_.shared()) return true;
    if (tableLocked_) return true;
    commit();
    // Row 0 fails before any lock is released.
    if (recno == 0) return false;
    // A station holds at most one row lock: every lock except the one for recno is released first.
    for (auto it = rowLocks_.begin(); it != rowLocks_.end();) {
        if (*it != recno) {
            dbf_.file().unlock(lockscheme::rowOffset(*it), lockscheme::kRowLength);
            it = rowLocks_.erase(it);
        } else {
            ++it;
        }
    }
    if (rowLocks_.count(recno)) return true;
    if (!dbf_.file().lock(lockscheme::rowOffset(recno), lockscheme::kRowLength, true)) return false;
    rowLocks_.insert(recno);
    return true;
}

bool WorkArea::lockTable() {
    requireOpen();
    if (!dbf_.shared()) return true;
    if (tableLocked_) return true;
    commit();
    // The row locks are released before the table lock is asked for, so a failed attempt leaves
    // this area holding no lock at all.
    for (std::uint32_t r : rowLocks_)
        dbf_.file().unlock(lockscheme::rowOffset(r), lockscheme::kRowLength);
    rowLocks_.clear();
    if (!dbf_.file().lock(lockscheme::kTableOffset, lockscheme::kTableLength, true)) return false;
    tableLocked_ = true;
    return true;
}

void WorkArea::unlockAll() {
    requireOpen();
    // The pending row is committed first, so it is written while its lock is still held.
    commit();
    if (!dbf_.shared()) return;
    if (tableLocked_) dbf_.file().unlock(lockscheme::kTableOffset, lockscheme::kTableLength);
    for (std::uint32_t r : rowLocks_)
        dbf_.file().unlock(lockscheme::rowOffset(r), lockscheme::kRowLength);
    tableLocked_ = false;
    rowLocks_.clear();
}

}  // namespace velt::engine
