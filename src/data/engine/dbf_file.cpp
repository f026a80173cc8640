/*
 * Reads, writes and checks table files laid out as a 32-byte header, then 32-byte field
 * descriptors ended by 0x0D, then fixed-length rows whose first byte is a mark (' ' or '*'), then
 * a 0x1A end byte. create builds the whole header in memory and writes it in one call. open takes
 * the share lock, finishes interrupted file switches and journals, then readHeader checks the
 * descriptors against the row length and the file size. Rows are found 1-based at headerLength +
 * (recno-1)*rowLength. uncounted and pack work on rows beyond or within the count stored at offset
 * 4.
 */
#include "data/engine/dbf_file.h"

#include <strings.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "data/engine/engine_failure.h"
#include "data/engine/file_switch.h"
#include "data/engine/lock_scheme.h"
#include "data/engine/whole_file.h"
#include "data/engine/rollback_journal.h"
#include "util/clock.h"

namespace velt::engine {
namespace {

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
// The row length is stored in the 16-bit field at offset 10, so it cannot exceed 65535.
constexpr std::uint32_t kMaxRowLength = 65535;
// One below the 32-bit maximum, so rowCount_ + 1 in appendRow and the sums in uncounted never
// wrap.
constexpr std::uint32_t kMaxRows = 0xFFFFFFFEu;

// Header integers are little-endian: bytes 0x10 0x02 read as 0x0210 = 528.
std::uint16_t getU16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t getU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Keeps only the low 16 bits of v; create checks that the row length fits, and 2046 fields give at
// most 32 + 32*2046 + 1 = 65505 header bytes.
void putU16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void putU32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Today's date as the header stores it (the clock converts to local time once a second, not
// for every appended row).
void putToday(unsigned char* p) {
    const Date today = clock::today();
    // The year is stored as an offset from 1900: 2024 is written as 124; readHeader maps bytes
    // below 80 to 2000 and up.
    p[0] = static_cast<unsigned char>(today.year() - 1900);
    p[1] = static_cast<unsigned char>(today.month());
    p[2] = static_cast<unsigned char>(today.day());
}

bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

// Returns an empty string for a valid definition, otherwise a message naming the field; the type
// letter is accepted in either case.
std::string checkFieldDef(const FieldDef& f) {
    if (f.name.empty() || f.name.size() > 10) return "nome del campo di 1-10 caratteri";
    for (char c : f.name) {
        if (!isNameChar(c)) return "carattere non valido nel nome del campo " + f.name;
    }
    if (f.decimals < 0 || f.width <= 0) return "ampiezza non valida del campo " + f.name;
    switch (upper(f.type)) {
        case 'C':
            if (f.width > 254 || f.decimals != 0) return "ampiezza non valida del campo " + f.name;
            break;
        case 'N':
            // For example, width 5 allows at most 3 decimals, and no width allows more than 15.
            if (f.width > 20 || (f.decimals > 0 && f.decimals > f.width - 2) || f.decimals > 15)
                return "ampiezza non valida del campo " + f.name;
            break;
        case 'D':
            if (f.width != 8 || f.decimals != 0) return "ampiezza non valida del campo " + f.name;
            break;
        case 'L':
            if (f.width != 1 || f.decimals != 0) return "ampiezza non valida del campo " + f.name;
            break;
        case 'M':
            if (f.width != 10 || f.decimals != 0) return "ampiezza non valida del campo " + f.name;
            break;
        default:
            return std::string("tipo sconosciuto del campo ") + f.name;
    }
    return {};
}

void DbfFile::create(const std::string& path, const std::vector<FieldDef>& fields,
                     MemoFormat memoFormat) {
    // The field count is capped at 2046, which keeps the header length within its 16-bit field.
    if (fields.empty() || fields.size() > 2046) {
        raiseFatal(engineFailure(gen::kArgument, sub::kArgument, "elenco dei campi non valido",
                                 path, "creazione"));
    }
    bool hasMemo = false;
    // Starts at 1 for the mark byte that begins every row.
    std::uint32_t rowLength = 1;
    for (const FieldDef& f : fields) {
        std::string problem = checkFieldDef(f);
        if (!problem.empty()) {
            raiseFatal(engineFailure(gen::kArgument, sub::kArgument, problem, path, "creazione"));
        }
        // Each field is compared only with those before it, case-insensitively, because names are
        // stored uppercased: "ab" and "AB" would become the same name.
        for (const FieldDef& g : fields) {
            if (&g == &f) break;
            if (strcasecmp(g.name.c_str(), f.name.c_str()) == 0)
                raiseFatal(engineFailure(gen::kArgument, sub::kArgument, "campo ripetuto " + f.name,
                                         path, "creazione"));
        }
        hasMemo = hasMemo || upper(f.type) == 'M';
        rowLength += static_cast<std::uint32_t>(f.width);
    }
    if (rowLength > kMaxRowLength) {
        raiseFatal(
            engineFailure(gen::kArgument, sub::kArgument, "riga troppo lunga", path, "creazione"));
    }
    // 32 header bytes, 32 per descriptor and one 0x0D terminator; with 3 fields that is 129, and
    // the buffer holds one more byte for the 0x1A end byte of the empty table.
    const std::size_t headerLength = kHeaderSize + kDescriptorSize * fields.size() + 1;
    std::string bytes(headerLength + 1, '\0');
    auto* h = reinterpret_cast<unsigned char*>(bytes.data());
    // The version byte names a memo format only when some field is a memo field.
    h[0] = !hasMemo ? kVersionPlain
                    : (memoFormat == MemoFormat::DBase3 ? kVersionDBase3Memo : kVersionFoxMemo);
    putToday(h + 1);
    putU32(h + 4, 0);
    putU16(h + 8, static_cast<std::uint32_t>(headerLength));
    putU16(h + 10, rowLength);
    h[29] = 0x03;  // code page: Windows-1252
    // Field offsets count from 1, past the mark byte, and must add up to rowLength, which
    // readHeader checks.
    std::uint32_t offset = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        unsigned char* d = h + kHeaderSize + kDescriptorSize * i;
        const FieldDef& f = fields[i];
        // Bytes after the name stay zero from the zeroed buffer; readHeader ends the name at the
        // first zero.
        for (std::size_t k = 0; k < f.name.size(); ++k)
            d[k] = static_cast<unsigned char>(upper(f.name[k]));
        d[11] = static_cast<unsigned char>(upper(f.type));
        putU32(d + 12, offset);
        d[16] = static_cast<unsigned char>(f.width);
        d[17] = static_cast<unsigned char>(f.decimals);
        offset += static_cast<std::uint32_t>(f.width);
    }
    h[headerLength - 1] = 0x0D;
    h[headerLength] = 0x1A;
    createWholeFile(path, bytes);
}

DbfFile::OpenResult DbfFile::open(const std::string& path, bool shared, bool readOnly) {
    // Any table already open on this object is closed first, so a failed open never leaves the
    // previous file in use.
    close();
    // A switch of this table's files that a crash interrupted is finished first; one that is
    // running in another process holds the table as an exclusive open would.
    if (recoverSwitch(path) == Recovery::Busy) {
        Failure f = engineFailure(gen::kOpen, sub::kOpen, "file in uso", path, "apertura");
        f.osCode = oscode::kSharingViolation;
        raiseDefaultable(std::move(f));
        return OpenResult::InUse;
    }
    // Read-write when the file allows it even for read-only opens: an exclusive share lock and
    // the row locks need a file open for writing.
    int err = file_.open(path, OsFile::Access::ReadWrite);
    // Falls back to a read-only handle only for read-only opens and only on permission errors;
    // other errors still fail.
    if (err != 0 && readOnly && (err == EACCES || err == EROFS || err == EPERM))
        err = file_.open(path, OsFile::Access::ReadOnly);
    if (err != 0) raiseSystem(gen::kOpen, sub::kOpen, err, path, "apertura");
    // Exclusive when not shared, so an exclusive open fails while any other open holds the range,
    // and the reverse.
    if (!file_.lock(lockscheme::kShareOffset, lockscheme::kShareLength, !shared)) {
        file_.close();
        Failure f = engineFailure(gen::kOpen, sub::kOpen, "file in uso", path, "apertura");
        f.osCode = oscode::kSharingViolation;
        raiseDefaultable(std::move(f));
        return OpenResult::InUse;
    }
    // Set before recovery and readHeader run; if either throws, the catch closes the file before
    // rethrowing.
    shared_ = shared;
    readOnly_ = readOnly;
    try {
        // An operation on the table that was interrupted is undone before anything is read.
        RollbackJournal::recover(path);
        readHeader();
    } catch (...) {
        file_.close();
        throw;
    }
    return OpenResult::Ok;
}

// Only the file, fields and count are reset; other header values stay until the next readHeader.
void DbfFile::close() {
    file_.close();
    fields_.clear();
    rowCount_ = 0;
}

MemoFormat DbfFile::memoFormat() const {
    if (version_ == kVersionFoxMemo) return MemoFormat::FoxPro;
    if (version_ == kVersionDBase3Memo) return MemoFormat::DBase3;
    return MemoFormat::None;
}

void DbfFile::readHeader() {
    const std::string& name = file_.path();
    const std::uint64_t size = file_.size();
    unsigned char h[kHeaderSize];
    if (size < kHeaderSize) raiseDamaged(name, "intestazione troncata");
    file_.readExact(0, h, kHeaderSize);
    version_ = h[0];
    if (version_ != kVersionPlain && version_ != kVersionFoxMemo && version_ != kVersionDBase3Memo)
        raiseDamaged(name, "versione sconosciuta");
    // Two-digit years below 80 are read as 2000-2079, others as 1900-1979.
    const int year = h[1] + 1900 < 1980 ? h[1] + 2000 : h[1] + 1900;
    lastUpdate_ = Date::fromYmd(year, h[2], h[3]);
    rowCount_ = getU32(h + 4);
    headerLength_ = getU16(h + 8);
    rowLength_ = getU16(h + 10);
    // At least one descriptor and its terminator: 32 + 32 + 1 = 65 bytes.
    if (headerLength_ < kHeaderSize + kDescriptorSize + 1 ||
        static_cast<std::uint64_t>(headerLength_) > size)
        raiseDamaged(name, "lunghezza dell'intestazione non valida");
    std::string descriptors(static_cast<std::size_t>(headerLength_ - kHeaderSize), '\0');
    file_.readExact(kHeaderSize, descriptors.data(), descriptors.size());
    fields_.clear();
    int offset = 1;
    bool terminated = false;
    bool hasMemo = false;
    for (std::size_t pos = 0; pos < descriptors.size(); pos += kDescriptorSize) {
        auto* d = reinterpret_cast<const unsigned char*>(descriptors.data() + pos);
        // Either 0x0D or 0x0A ends the descriptors; a header that runs out first is reported as
        // unterminated.
        if (d[0] == 0x0D || d[0] == 0x0A) {
            terminated = true;
            break;
        }
        // A trailing piece shorter than a descriptor also stops the loop, without the terminator.
        if (pos + kDescriptorSize > descriptors.size()) break;
        FieldInfo f;
        std::size_t len = 0;
        while (len < 11 && d[len] != 0) ++len;
        f.name.assign(reinterpret_cast<const char*>(d), len);
        f.type = upper(static_cast<char>(d[11]));
        f.width = d[16];
        f.decimals = d[17];
        if (f.type == 'F') f.type = 'N';  // FoxPro float: stored as numeric text
        std::string problem = checkFieldDef(f);
        // Numeric fields outside checkFieldDef's limits are still accepted while decimals stay
        // below width, for example width 25 with 3 decimals.
        if (!problem.empty() && !(f.type == 'N' && f.width > 0 && f.decimals < f.width))
            raiseDamaged(name, problem);
        f.offset = offset;
        offset += f.width;
        hasMemo = hasMemo || f.type == 'M';
        fields_.push_back(std::move(f));
    }
    if (!terminated || fields_.empty()) raiseDamaged(name, "descrittori dei campi senza fine");
    // The field widths plus the mark byte must equal the stored row length exactly.
    if (offset != rowLength_) raiseDamaged(name, "lunghezza della riga non valida");
    if (hasMemo && version_ == kVersionPlain) raiseDamaged(name, "campo memo senza file memo");
    // A file shorter than header plus counted rows is damaged; a longer one is accepted, and
    // uncounted examines the extra bytes.
    const std::uint64_t needed = static_cast<std::uint64_t>(headerLength_) +
                                 static_cast<std::uint64_t>(rowCount_) * rowLength_;
    if (size < needed) raiseDamaged(name, "file pi\xF9 corto delle righe dichiarate");
}

// Rereads the row count at offset 4, which another process may have raised, and checks the new
// count against the file size before taking it.
std::uint32_t DbfFile::refreshRowCount() {
    unsigned char c[4];
    file_.readExact(4, c, 4);
    std::uint32_t count = getU32(c);
    const std::uint64_t needed =
        static_cast<std::uint64_t>(headerLength_) + static_cast<std::uint64_t>(count) * rowLength_;
    if (count != rowCount_ && file_.size() < needed)
        raiseDamaged(file_.path(), "file pi\xF9 corto delle righe dichiarate");
    rowCount_ = count;
    return rowCount_;
}

bool DbfFile::readRow(std::uint32_t recno, std::string& row) {
    // Row numbers are 1-based; 0 or anything past the count returns false without reading.
    if (recno == 0 || recno > rowCount_) return false;
    row.resize(static_cast<std::size_t>(rowLength_));
    std::uint64_t offset = static_cast<std::uint64_t>(headerLength_) +
                           static_cast<std::uint64_t>(recno - 1) * rowLength_;
    file_.readExact(offset, row.data(), row.size());
    return true;
}

// No range check here: callers must keep recno..recno+count-1 within the file.
void DbfFile::readRows(std::uint32_t recno, std::uint32_t count, std::string& rows) {
    rows.resize(static_cast<std::size_t>(count) * rowLength_);
    std::uint64_t offset = static_cast<std::uint64_t>(headerLength_) +
                           static_cast<std::uint64_t>(recno - 1) * rowLength_;
    file_.readExact(offset, rows.data(), rows.size());
}

void DbfFile::writeRow(std::uint32_t recno, const std::string& row) {
    std::uint64_t offset = static_cast<std::uint64_t>(headerLength_) +
                           static_cast<std::uint64_t>(recno - 1) * rowLength_;
    // Writes row.size() bytes, so a longer string continues past the row; appendRow uses this to
    // write the end byte after the new row.
    file_.writeAt(offset, row.data(), row.size());
}

std::uint32_t DbfFile::appendRow(const std::string& row) {
    if (rowCount_ == kMaxRows) {
        raiseFatal(
            engineFailure(gen::kLimit, sub::kWrite, "troppe righe", file_.path(), "aggiunta"));
    }
    std::uint32_t recno = rowCount_ + 1;
    // The new row and the end byte go out before the header count, so an interruption leaves rows
    // beyond the count, which uncounted finds.
    std::string bytes = row;
    bytes.push_back('\x1A');
    writeRow(recno, bytes);
    rowCount_ = recno;
    writeHeader();
    return recno;
}

// Rewrites only the first 8 bytes (version, date and count); header and row lengths stay as they
// are.
void DbfFile::writeHeader() {
    unsigned char h[8];
    h[0] = version_;
    putToday(h + 1);
    putU32(h + 4, rowCount_);
    file_.writeAt(0, h, sizeof h);
}

// Writes only the three date bytes at offset 1.
void DbfFile::touchDate() {
    unsigned char d[3];
    putToday(d);
    file_.writeAt(1, d, sizeof d);
}

// Finds rows past the stored count and the bytes of a row left unfinished. For example, with
// header 65, rowLength 10, count 5 and a 136-byte file, scanning starts at 115 and finds 2 rows if
// both begin with ' ' or '*'. The last byte, 0x1A, is then stripped, leaving nothing. Trailing
// all-blank rows are dropped as well.
DbfFile::Uncounted DbfFile::uncounted() {
    constexpr std::uint32_t kChunkRows = 1024;
    Uncounted found;
    const std::uint64_t size = file_.size();
    const std::uint64_t rowLength = static_cast<std::uint64_t>(rowLength_);
    std::uint64_t pos = static_cast<std::uint64_t>(headerLength_) + rowCount_ * rowLength;
    std::string chunk;
    // Whole rows, as long as each begins with a deleted mark: the end byte ends them.
    bool rowsEnded = false;
    // Stops at the first row whose mark is neither ' ' nor '*', at the first incomplete row, or
    // when the count would pass kMaxRows.
    while (!rowsEnded && pos + rowLength <= size && rowCount_ + found.rows < kMaxRows) {
        const std::uint64_t rows = std::min<std::uint64_t>(kChunkRows, (size - pos) / rowLength);
        chunk.resize(static_cast<std::size_t>(rows * rowLength));
        file_.readExact(pos, chunk.data(), chunk.size());
        for (std::uint64_t i = 0; i < rows && rowCount_ + found.rows < kMaxRows; ++i) {
            const char mark = chunk[static_cast<std::size_t>(i * rowLength)];
            if (mark != ' ' && mark != '*') {
                rowsEnded = true;
                break;
            }
            ++found.rows;
            pos += rowLength;
        }
    }
    // What follows: the end byte and zero padding, or the beginning of a row never finished.
    std::string rest(static_cast<std::size_t>(size - pos), '\0');
    file_.readExact(pos, rest.data(), rest.size());
    while (!rest.empty() && (rest.back() == '\x1A' || rest.back() == '\0')) rest.pop_back();
    // Blanks after the last row that holds anything are what a failed append leaves (its blank
    // row, or part of it): they hold nothing and are not rows.
    auto blank = [](const std::string& bytes) {
        return bytes.find_first_not_of(' ') == std::string::npos;
    };
    // Blank rows are trimmed only when the tail is empty or all spaces; a tail with content keeps
    // every found row and counts as torn bytes.
    if (blank(rest)) {
        rest.clear();
        std::string row;
        while (found.rows > 0) {
            row.resize(static_cast<std::size_t>(rowLength));
            file_.readExact(pos - rowLength, row.data(), row.size());
            if (!blank(row)) break;
            --found.rows;
            pos -= rowLength;
        }
    }
    // Bytes left after stripping are reported and are not removed from the file.
    found.tornBytes = rest.size();
    return found;
}

DbfFile::Uncounted DbfFile::countUncounted() {
    // Changing the stored count needs exclusive read-write use.
    assert(!shared_ && !readOnly_);
    Uncounted found = uncounted();
    if (found.rows > 0) {
        rowCount_ += found.rows;
        // The count is written and synced only when rows were found; torn bytes are left in place.
        writeHeader();
        file_.sync();
    }
    return found;
}

std::uint32_t DbfFile::pack(const std::vector<std::string>& outdatedFiles) {
    constexpr std::uint32_t kChunkRows = 4096;
    // The packed table is built beside the live one and copied over it in one recoverable step:
    // the file keeps its identity and this open its exclusive use, and a crash leaves either
    // every old row or exactly the packed ones.
    FileSwitch change(file_.path(), FileSwitch::Mode::CopyOver);
    OsFile& out = change.newFile(file_.path());
    // The packed table reuses the live header unchanged except for its date and count.
    std::string header(static_cast<std::size_t>(headerLength_), '\0');
    file_.readExact(0, header.data(), header.size());
    std::string chunk;
    std::string live;
    std::uint32_t kept = 0;
    std::uint64_t end = static_cast<std::uint64_t>(headerLength_);
    const std::uint32_t total = rowCount_;
    for (std::uint32_t first = 1; first <= total; first += kChunkRows) {
        // The last chunk holds the rows that remain: with 5000 rows, chunks of 4096 and 904.
        std::uint32_t n = std::min(kChunkRows, total - first + 1);
        readRows(first, n, chunk);
        live.clear();
        for (std::uint32_t i = 0; i < n; ++i) {
            const char* r = chunk.data() + static_cast<std::size_t>(i) * rowLength_;
            // Only rows marked '*' are dropped; any other mark byte is kept.
            if (r[0] != '*') live.append(r, static_cast<std::size_t>(rowLength_));
        }
        out.writeAt(end, live.data(), live.size());
        end += live.size();
        kept += static_cast<std::uint32_t>(live.size() / rowLength_);
    }
    const char eof = 0x1A;
    out.writeAt(end, &eof, 1);
    auto* h = reinterpret_cast<unsigned char*>(header.data());
    // The header goes in last, with the count of rows actually kept.
    putToday(h + 1);
    putU32(h + 4, kept);
    out.writeAt(0, header.data(), header.size());
    // Files listed by the caller are removed as part of the same switch.
    for (const std::string& file : outdatedFiles) change.remove(file);
    change.commit();
    // Rereads the live file, which now holds the packed rows, so the count, date and fields match
    // it.
    readHeader();
    return kept;
}

}  // namespace velt::engine
