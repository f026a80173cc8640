// The index side of a work area: opening index files, building tags, navigating, seeking and
// counting in the active order, and keeping every open index up to date as rows change.
#include <algorithm>
#include <cassert>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "data/engine/cdx_file.h"
#include "data/engine/engine_failure.h"
#include "data/engine/key_expression.h"
#include "data/engine/settings.h"
#include "data/engine/work_area.h"

namespace velt::engine {

// Owns one open index file. Each Order points at its IndexFile by raw pointer, so a file's orders
// are removed before the file leaves indexFiles_, as closeIndexes, closeLastIndex and the replace
// path of createIndex all do.
struct WorkArea::IndexFile {
    std::unique_ptr<CdxFile> file;
};

// One tag of an open index file, with the callbacks that compute its key and condition, its own
// cursor and its own range. Because the range lives here, switching the active order keeps each
// order's bounds. `synced` is cleared whenever an index is written, the range changes or the order
// is selected, so that syncCursor looks the row up again.
struct WorkArea::Order {
    IndexFile* file = nullptr;
    CdxTag* tag = nullptr;
    KeyFunction key;              // empty when the key text could not be compiled
    ConditionFunction condition;  // empty: every row (or not compiled, see conditionKnown)
    // False when the tag stores a condition text that was neither registered nor compiled.
    // `condition` is then empty, which would otherwise read as "every row", so this flag keeps
    // such an order from being maintained as if it had no condition.
    bool conditionKnown = true;
    std::unique_ptr<CdxCursor> cursor;
    std::optional<std::string> low, high;
    bool synced = false;  // the cursor is on the current row
};

namespace {

// Process-wide callbacks keyed by the exact stored text. Registering the same text again replaces
// the earlier callback.
struct Registered {
    std::map<std::string, KeyFunction> keys;
    std::map<std::string, ConditionFunction> conditions;
};

// A function-local static, built on first call, so it exists whenever registerKey or
// registerCondition is first used.
Registered& registered() {
    static Registered r;
    return r;
}

// The tag's key type follows the kind of value the key returns. Anything that is not a number,
// date or logical is keyed as text.
CdxKeyType keyTypeOf(const Value& v) {
    if (v.isNumber()) return CdxKeyType::Number;
    if (v.isDate()) return CdxKeyType::Date;
    if (v.isLogical()) return CdxKeyType::Logical;
    return CdxKeyType::Character;
}

// Upper-cases ASCII letters only, then cuts the name to kCdxMaxTagName characters.
std::string upperTagName(std::string name) {
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name.substr(0, static_cast<std::size_t>(kCdxMaxTagName));
}

// The smallest text greater than every text that begins with `prefix`; empty when none.
std::string successor(std::string prefix) {
    // Raises the last byte that can still grow, dropping trailing 0xFF bytes first. For example,
    // "AB" gives "AC" and "A\xFF" gives "B". A prefix made only of 0xFF bytes gives empty, meaning
    // no text lies above it.
    while (!prefix.empty()) {
        // The byte is handled as unsigned so that 0xFF is recognised whatever the signedness of
        // char.
        auto& last = reinterpret_cast<unsigned char&>(prefix.back());
        if (last != 0xFF) {
            ++last;
            return prefix;
        }
        prefix.pop_back();
    }
    return prefix;
}

}  // namespace

// Puts another row in the work area's row buffer for a key or condition to read, and gives the
// current row back afterwards.
class WorkAreaRowGuard {
  public:
    // Saves the row buffer, record number and eof flag, and nothing else. The destructor puts them
    // back, also when a key or condition callback throws during a walk.
    explicit WorkAreaRowGuard(WorkArea& area)
        : area_(area), row_(area.row_), recno_(area.recno_), eof_(area.eof_) {}
    ~WorkAreaRowGuard() {
        area_.row_ = std::move(row_);
        area_.recno_ = recno_;
        area_.eof_ = eof_;
    }
    // Copies `length` bytes of a row, for example from a chunk filled by readRows. It also sets
    // recno_, so that a sink reading recno_ gets the shown row's number.
    void show(const char* row, std::size_t length, std::uint32_t recno) {
        area_.row_.assign(row, length);
        area_.recno_ = recno;
        area_.eof_ = false;
    }
    // A blank row with eof_ set, for sampling what a key returns without reading any real row.
    void showBlank() {
        area_.row_ = area_.dbf_.blankRow();
        area_.eof_ = true;
    }

  private:
    WorkArea& area_;
    std::string row_;
    std::uint32_t recno_;
    bool eof_;
};

WorkArea::WorkArea(int number) : number_(number) {}

// close() may raise; the failure is swallowed here so that no exception leaves the destructor.
WorkArea::~WorkArea() {
    try {
        close();
    } catch (...) {
        // A failure while closing at destruction has nobody left to tell.
    }
}

// A registered text lets a later addIndex maintain tags whose text does not compile; createIndex
// registers its spec's key here after a successful build.
void WorkArea::registerKey(const std::string& text, KeyFunction key) {
    registered().keys[text] = std::move(key);
}

void WorkArea::registerCondition(const std::string& text, ConditionFunction condition) {
    registered().conditions[text] = std::move(condition);
}

// active_ 0 (physical order) and any number outside 1..orderCount both give null.
WorkArea::Order* WorkArea::activeOrder() const {
    if (active_ < 1 || active_ > static_cast<int>(orders_.size())) return nullptr;
    return orders_[static_cast<std::size_t>(active_ - 1)].get();
}

int WorkArea::orderCount() const {
    return static_cast<int>(orders_.size());
}

namespace {
// nullopt only when the order has no key callback; otherwise the value is encoded to the tag's
// type and length. captureOldKeys and rebuildIndexes dereference the result after
// checkIndexesMaintainable, which raises when any order lacks a key.
std::optional<std::string> keyOfRow(WorkArea& area, const KeyFunction& key, const CdxTag& tag) {
    if (!key) return std::nullopt;
    return CdxKeys::encode(key(area), tag.keyType(), tag.keyLength());
}
}  // namespace

// Each bound is compared only over its own length, so bounds work as prefixes. For example, low
// "SM" and high "SM" admit "SMALL" and "SMITH" but not "SN".
bool WorkArea::inRange(const Order& order, const std::string& key) const {
    if (order.low && key.compare(0, order.low->size(), *order.low) < 0) return false;
    if (order.high && key.compare(0, order.high->size(), *order.high) > 0) return false;
    return true;
}

// Positions the order's cursor on the current row; false when the row is not in the index
// (the cursor then stands on the entry that would follow it, or off the end).
bool WorkArea::syncCursor(Order& order) {
    // Fast path: the cursor still stands on this row's entry.
    if (order.synced && order.cursor->valid() && order.cursor->recno() == recno_) return true;
    order.synced = false;
    // Past the end there is no row to find, and the order stays unsynced.
    if (eof_) return false;
    std::optional<std::string> key = keyOfRow(*this, order.key, *order.tag);
    if (key) {
        // find() matches key and record number together, which picks this row among duplicate
        // keys. Failing that, seek() leaves the cursor where the row's key would sort, so a skip
        // can go on from there.
        if (order.cursor->find(*key, recno_)) {
            order.synced = true;
            return true;
        }
        order.cursor->seek(*key);
        return false;
    }
    // A key this process cannot compute: look for the row in the order.
    for (bool ok = order.cursor->first(); ok; ok = order.cursor->next()) {
        if (order.cursor->recno() == recno_) {
            order.synced = true;
            return true;
        }
    }
    return false;
}

// From the cursor's entry, moving in `direction`, lands on the first visible row inside the
// range; false (position unchanged) when there is none.
void WorkArea::landOnCursor(Order& order, int direction) {
    // Steps over rows that are not visible, such as deleted rows while they are hidden. It stops
    // with eof set at the end of the index or at the first entry outside the range.
    for (;;) {
        if (!order.cursor->valid() || !inRange(order, order.cursor->key())) {
            order.synced = false;
            setEof();
            return;
        }
        // Each candidate row is loaded to test visibility, so the row last loaded becomes the
        // position.
        loadRow(order.cursor->recno());
        if (visible()) {
            order.synced = true;
            return;
        }
        if (direction > 0) {
            order.cursor->next();
        } else {
            order.cursor->prev();
        }
    }
}

void WorkArea::orderGoTop() {
    Order& o = *activeOrder();
    // The session object lives to the end of the function, spanning every cursor move and row load
    // of this navigation.
    auto session = o.file->file->readSession();
    if (o.low) {
        // With a low bound, seek lands on the first key at or after it, which is the first key in
        // range because the bound compares over its own length.
        o.cursor->seek(*o.low);
    } else {
        o.cursor->first();
    }
    landOnCursor(o, +1);
}

void WorkArea::orderGoBottom() {
    Order& o = *activeOrder();
    auto session = o.file->file->readSession();
    // Every key beginning with the high bound is in range, so the last such key sits just before
    // successor(high): high "SM" seeks "SN" and steps back once. With no bound, an all-0xFF bound,
    // or nothing at or after the successor, the walk starts from the last entry.
    std::string after = o.high ? successor(*o.high) : std::string();
    if (!after.empty() && o.cursor->seek(after)) {
        o.cursor->prev();
    } else {
        o.cursor->last();
    }
    landOnCursor(o, -1);
}

void WorkArea::orderSkip(long n) {
    Order& o = *activeOrder();
    auto session = o.file->file->readSession();
    // skip(0) reloads the current row from the file instead of moving.
    if (n == 0) {
        loadRow(recno_);
        return;
    }
    // From past the end, a forward skip stays put. A backward skip starts on the last row, and
    // that move counts as one step: n = -3 becomes -2.
    if (eof_) {
        if (n > 0) return;
        orderGoBottom();
        // No visible row in range: eof and bof are both set.
        if (eof_) {
            bof_ = true;
            return;
        }
        ++n;
    }
    for (long i = 0; i < (n > 0 ? n : -n); ++i) {
        // The cursor is synced each step because an index write may have moved it. When the row is
        // not in the index, the cursor already stands on the following entry, so the forward step
        // does not advance it again.
        bool onRow = syncCursor(o);
        if (n > 0) {
            if (onRow) o.cursor->next();
            landOnCursor(o, +1);
            if (eof_) return;
        } else {
            const std::uint32_t here = recno_;
            // On the row or on the entry after it, one prev() reaches the entry before the row.
            // Off the end, the last entry is the one before.
            if (onRow) {
                o.cursor->prev();
            } else if (o.cursor->valid()) {
                o.cursor->prev();
            } else {
                o.cursor->last();
            }
            landOnCursor(o, -1);
            if (eof_) {
                // Nothing before: stay on the first row and report the start of the table.
                loadRow(here);
                o.synced = false;
                bof_ = true;
                return;
            }
        }
    }
}

bool WorkArea::orderSeek(const Value& key, bool soft) {
    Order& o = *activeOrder();
    auto session = o.file->file->readSession();
    // A text key is used as given, as a prefix; other kinds are encoded the way the tag stores
    // them. Cutting to keyLength lets a text longer than the key width still match its truncated
    // stored key.
    std::string prefix =
        key.isText() ? key.text() : CdxKeys::encode(key, o.tag->keyType(), o.tag->keyLength());
    if (prefix.size() > static_cast<std::size_t>(o.tag->keyLength()))
        prefix.resize(static_cast<std::size_t>(o.tag->keyLength()));
    std::string start = prefix;
    // Without this, a key below the range would land the cursor on an entry under `low`, which
    // landOnCursor treats as outside the range, so the seek would end past the end instead of on
    // the first row in range.
    if (o.low && start.compare(0, o.low->size(), *o.low) < 0) start = *o.low;
    o.cursor->seek(start);
    landOnCursor(o, +1);
    if (eof_) return false;
    // Found when the landed key begins with the prefix. A soft seek that finds nothing still stays
    // on that next greater visible row in the range.
    bool found = o.cursor->key().compare(0, prefix.size(), prefix) == 0;
    if (!found && !soft) {
        o.synced = false;
        setEof();
    }
    return found;
}

// Raises a fatal failure, which does not return, for the first order whose key or condition cannot
// be computed. captureOldKeys and rebuildIndexes call it before touching any index.
void WorkArea::checkIndexesMaintainable() {
    for (auto& o : orders_) {
        if (!o->key || !o->conditionKnown) {
            raiseFatal(engineFailure(gen::kUnsupported, sub::kIndexExpression,
                                     "espressione dell'indice non gestita: " + o->tag->keyExpr(),
                                     o->file->file->path(), "aggiornamento indice"));
        }
    }
}

// The non-raising counterpart. For the first unmaintainable order it reports the key text when the
// key is missing, else the condition text.
std::string WorkArea::unmaintainableOrder() const {
    for (const auto& o : orders_) {
        if (!o->key) return o->tag->keyExpr();
        if (!o->conditionKnown) return o->tag->forExpr();
    }
    return {};
}

// Records, for each order, whether the current row is in it and under which key. updateIndexes
// compares the row's new state against this record.
void WorkArea::captureOldKeys() {
    checkIndexesMaintainable();
    oldKeys_.assign(orders_.size(), {false, std::string()});
    for (std::size_t i = 0; i < orders_.size(); ++i) {
        Order& o = *orders_[i];
        bool included = !o.condition || o.condition(*this);
        oldKeys_[i] = {included, included ? *keyOfRow(*this, o.key, *o.tag) : std::string()};
    }
}

void WorkArea::updateIndexes() {
    if (orders_.empty()) return;
    // A row from append() is in no index yet, so every order treats it as absent before, and only
    // inserts happen.
    if (newRow_) oldKeys_.assign(orders_.size(), {false, std::string()});
    for (std::size_t i = 0; i < orders_.size(); ++i) {
        Order& o = *orders_[i];
        bool included = !o.condition || o.condition(*this);
        std::string key = included ? *keyOfRow(*this, o.key, *o.tag) : std::string();
        const auto& [wasIncluded, oldKey] = oldKeys_[i];
        // Membership and key both unchanged, for example when the edited field is in neither the
        // key nor the condition: that index is not written.
        if (wasIncluded == included && oldKey == key) continue;
        auto session = o.file->file->writeSession();
        // The old entry is removed by key and record number before the new one goes in, so that
        // duplicates of one key from other rows are left alone.
        if (wasIncluded) o.tag->remove(oldKey, recno_);
        if (included) o.tag->insert(key, recno_);
        // After a write, every order's cursor is treated as unsynced, not only this order's.
        for (auto& other : orders_) other->synced = false;
    }
    // Cleared so that the next row's update never reuses this row's record.
    oldKeys_.clear();
}

void WorkArea::closeIndexes() {
    // Orders first, since they point into the index files.
    orders_.clear();
    indexFiles_.clear();
    active_ = 0;
}

void WorkArea::flushIndexes() {
    for (auto& f : indexFiles_) f->file->flush();
}

void WorkArea::clearIndexes() {
    requireOpen();
    // oldKeys_ holds one entry per order, so the set of orders changes only with no row change
    // pending. The same commit comes first in closeLastIndex, addIndex, createIndex and setOrder.
    commit();
    closeIndexes();
}

void WorkArea::closeLastIndex() {
    requireOpen();
    commit();
    if (indexFiles_.empty()) return;
    const IndexFile* last = indexFiles_.back().get();
    // A file's orders were added together, after those of the files opened before it.
    while (!orders_.empty() && orders_.back()->file == last) orders_.pop_back();
    assert(std::none_of(orders_.begin(), orders_.end(),
                        [&](const auto& o) { return o->file == last; }));
    indexFiles_.pop_back();
    // When the active order was among those removed, its number now exceeds the count and physical
    // order becomes active. For example, with five orders, the active one 4, and the last file
    // holding tags 4 and 5, active_ 4 exceeds the new count of 3 and becomes 0.
    if (active_ > orderCount()) active_ = 0;
}

namespace {
// Key and condition callbacks for stored texts: registered ones first, else compiled.
std::optional<KeyFunction> keyFor(const std::string& text, const WorkArea& area) {
    // A registered callback takes precedence over compiling the text.
    auto it = registered().keys.find(text);
    if (it != registered().keys.end()) return it->second;
    return compileExpression(text, area);
}

std::optional<ConditionFunction> conditionFor(const std::string& text, const WorkArea& area) {
    auto it = registered().conditions.find(text);
    if (it != registered().conditions.end()) return it->second;
    auto e = compileExpression(text, area);
    if (!e) return std::nullopt;
    // A compiled expression is wrapped so that the condition yields its logical value.
    return ConditionFunction([fn = *e](WorkArea& a) { return fn(a).logical(); });
}
}  // namespace

void WorkArea::addIndex(const std::string& path) {
    requireOpen();
    commit();
    // The name-cased path is what identifies an open file: adding the same string twice does
    // nothing, while different spellings of one file count as different files.
    const std::string file = applyNameCase(path);
    for (auto& f : indexFiles_) {
        if (f->file->path() == file) return;  // already open here
    }
    auto index = std::make_unique<IndexFile>();
    // Read-only follows the table, and the file is opened exclusively exactly when the table is
    // not shared.
    index->file = CdxFile::open(file, CdxOpenOptions{dbf_.readOnly(), !dbf_.shared()});
    const bool hadOrder = active_ != 0;
    const int firstNew = orderCount() + 1;
    for (CdxTag* tag : index->file->tags()) {
        auto order = std::make_unique<Order>();
        order->file = index.get();
        order->tag = tag;
        // A key text neither registered nor compiled leaves order->key empty. Such an order can be
        // navigated (syncCursor scans for the row) but not maintained.
        if (auto key = keyFor(tag->keyExpr(), *this)) order->key = *key;
        if (!tag->forExpr().empty()) {
            auto cond = conditionFor(tag->forExpr(), *this);
            order->conditionKnown = cond.has_value();
            if (cond) order->condition = *cond;
        }
        // Evaluating the key on a blank row tells the kind of value it returns, and the tag's key
        // type is set from that kind.
        if (order->key) {
            WorkAreaRowGuard guard(*this);
            guard.showBlank();
            tag->setKeyType(keyTypeOf(order->key(*this)));
        }
        order->cursor = std::make_unique<CdxCursor>(*tag);
        orders_.push_back(std::move(order));
    }
    indexFiles_.push_back(std::move(index));
    // The first tag of this file becomes active only when no order was active before. For example,
    // with two earlier orders and physical order active, order 3 becomes active and the position
    // moves to its first row.
    if (!hadOrder && orderCount() >= firstNew) {
        active_ = firstNew;
        goTop();
    }
}

// The entries in range are gathered first and the rows read afterwards. In copy mode no row is
// read, so no visibility test is made.
void WorkArea::walkActiveOrder(const std::function<void()>& visit, const EntrySink* copy) {
    Order& o = *activeOrder();
    std::vector<std::uint32_t> recnos;
    // The entries first, under one read lock.
    o.tag->forEachEntry(o.low.value_or(std::string()), o.high.value_or(std::string()),
                        [&](std::string_view key, std::uint32_t recno) {
                            if (copy) {
                                (*copy)(key, recno);
                            } else {
                                recnos.push_back(recno);
                            }
                        });
    if (copy) return;
    // Then their rows in record order: a run of near rows costs one read instead of one each.
    std::sort(recnos.begin(), recnos.end());
    // Duplicates are dropped so that each row is visited once.
    recnos.erase(std::unique(recnos.begin(), recnos.end()), recnos.end());
    // In a shared table other stations may have added rows, so the count is read again before it
    // bounds the walk.
    if (dbf_.shared()) dbf_.refreshRowCount();
    const std::uint32_t total = dbf_.rowCount();
    const auto length = static_cast<std::size_t>(dbf_.rowLength());
    constexpr std::uint32_t kNearRows = 64;
    std::string rows;
    WorkAreaRowGuard guard(*this);
    // The numbers are sorted, so the walk ends at the first one past the row count.
    for (std::size_t i = 0; i < recnos.size() && recnos[i] <= total;) {
        const std::uint32_t first = recnos[i];
        std::size_t end = i + 1;
        // A group holds the numbers lying less than 64 above the group's first number. For
        // example, 5, 9, 60, 70 gives one read of rows 5..60 (56 rows), then one read of row 70.
        while (end < recnos.size() && recnos[end] <= total && recnos[end] - first < kNearRows)
            ++end;
        // The whole span is read, including rows that are not in the order; only the listed rows
        // are shown.
        dbf_.readRows(first, recnos[end - 1] - first + 1, rows);
        for (; i < end; ++i) {
            guard.show(rows.data() + static_cast<std::size_t>(recnos[i] - first) * length, length,
                       recnos[i]);
            // Deleted rows are left out while they are hidden, by the visibility test on each
            // shown row.
            if (visible()) visit();
        }
    }
}

void WorkArea::createIndex(const IndexSpec& spec) {
    requireWritable("creazione indice");
    // With no key callback there is nothing to build from, and the failure does not return.
    if (!spec.key) {
        raiseFatal(engineFailure(gen::kArgument, sub::kIndexKey, "chiave dell'indice mancante",
                                 spec.file, "creazione indice"));
    }
    // The pending row is written first, so the build reads it from the file as changed.
    commit();
    const std::string path = applyNameCase(spec.file);
    const std::string tagName = upperTagName(spec.tag.empty() ? baseName(path) : spec.tag);

    // The key's type and width, from a blank row.
    CdxTagSpec tagSpec;
    {
        // A text key's width is the length of its result on a blank row; for example, a key
        // returning a 10-byte field gives keyLength 10. Other kinds keep keyLength 0.
        WorkAreaRowGuard guard(*this);
        guard.showBlank();
        Value sample = spec.key(*this);
        tagSpec.type = keyTypeOf(sample);
        tagSpec.keyLength =
            tagSpec.type == CdxKeyType::Character ? static_cast<int>(sample.text().size()) : 0;
    }
    if (tagSpec.type == CdxKeyType::Character &&
        (tagSpec.keyLength < 1 || tagSpec.keyLength > kCdxMaxKeyLength)) {
        raiseFatal(engineFailure(gen::kArgument, sub::kIndexKey,
                                 "lunghezza della chiave non valida", path, "creazione indice"));
    }
    // Key and condition texts of 511 bytes or more together are refused.
    if (spec.keyText.size() + spec.conditionText.size() >= 511) {
        raiseFatal(engineFailure(gen::kArgument, sub::kIndexExpression, "espressioni troppo lunghe",
                                 path, "creazione indice"));
    }
    tagSpec.name = tagName;
    tagSpec.keyExpr = spec.keyText;
    tagSpec.forExpr = spec.conditionText;
    tagSpec.unique = spec.unique;

    // The walk over the rows, handing each key that the condition admits to `sink`.
    const Order* along = spec.fromActiveOrder ? activeOrder() : nullptr;
    // The same key and condition as the order walked: its entries are the new tag's.
    const bool copyEntries =
        along && spec.conditionIsText && along->conditionKnown &&
        along->tag->forExpr() == spec.conditionText && along->tag->keyExpr() == spec.keyText &&
        along->tag->keyType() == tagSpec.type &&
        (tagSpec.type != CdxKeyType::Character || along->tag->keyLength() == tagSpec.keyLength);
    // Runs over the rows, handing each admitted key and record number to `sink`. When copyEntries
    // holds, meaning the active order's key, condition, type and width equal the new tag's, the
    // walk passes that order's entries through unchanged.
    auto walk = [&](const EntrySink& sink) {
        auto keep = [&] {
            // recno_ here is the shown row's number, set by guard.show or by loadRow.
            if (spec.condition && !spec.condition(*this)) return;
            sink(CdxKeys::encode(spec.key(*this), tagSpec.type, tagSpec.keyLength), recno_);
        };
        // Memos a condition reads come from blocks of the memo file read in one go.
        MemoFile::ReadAhead ahead(memo_);
        // Along the active order, only visible rows within its range are offered to `keep`, or all
        // its entries in range when they are copied.
        if (along) {
            walkActiveOrder(keep, copyEntries ? &sink : nullptr);
            return;
        }
        // In physical order every row, deleted ones included, is offered to `keep`, read 2048 rows
        // at a time.
        if (dbf_.shared()) dbf_.refreshRowCount();
        const std::uint32_t total = dbf_.rowCount();
        constexpr std::uint32_t kChunk = 2048;
        std::string rows;
        WorkAreaRowGuard guard(*this);
        for (std::uint32_t first = 1; first <= total; first += kChunk) {
            // The last chunk is shorter: total 5000 gives chunks starting at 1, 2049 and 4097,
            // holding 2048, 2048 and 904 rows.
            std::uint32_t n = std::min(kChunk, total - first + 1);
            dbf_.readRows(first, n, rows);
            for (std::uint32_t i = 0; i < n; ++i) {
                guard.show(rows.data() + static_cast<std::size_t>(i) * dbf_.rowLength(),
                           static_cast<std::size_t>(dbf_.rowLength()), first + i);
                keep();
            }
        }
    };

    // Walking the active order into its own file, which is about to be replaced: collect the
    // keys first. Otherwise they go straight to the builder (its sort buffer is the only copy).
    std::vector<std::pair<std::string, std::uint32_t>> early;
    // Walking the active order while building into that order's own file: its keys are gathered
    // before the file is dropped and created again.
    const bool collectFirst =
        spec.fromActiveOrder && activeOrder() && activeOrder()->file->file->path() == path;
    if (collectFirst) walk([&](std::string_view k, std::uint32_t r) { early.emplace_back(k, r); });

    // The file: created anew, or the one holding the tag (open here, on disk, or new).
    IndexFile* target = nullptr;
    // The name actually written to; it differs from `path` only for a build under a temporary
    // name.
    std::string building = path;
    for (auto& f : indexFiles_) {
        if (f->file->path() == path) target = f.get();
    }
    // Never read-only; exclusive when the table is not shared; created exclusively only when
    // newFileOnly asks for it.
    const CdxOpenOptions options{false, !dbf_.shared(), spec.newFileOnly};
    // A new file is made when no tag name is given (the whole file is built anew) or the file is
    // not open here. A named tag in a file that is open here is added to that file.
    if (spec.tag.empty() || !target) {
        if (target) {
            // Replaced: drop the orders of the old file first; the active order keeps its place.
            const Order* wasActive = activeOrder();
            orders_.erase(std::remove_if(orders_.begin(), orders_.end(),
                                         [&](const auto& o) { return o->file == target; }),
                          orders_.end());
            indexFiles_.erase(std::remove_if(indexFiles_.begin(), indexFiles_.end(),
                                             [&](const auto& f) { return f.get() == target; }),
                              indexFiles_.end());
            target = nullptr;
            active_ = 0;
            for (std::size_t i = 0; i < orders_.size(); ++i) {
                if (orders_[i].get() == wasActive) active_ = static_cast<int>(i + 1);
            }
        }
        auto index = std::make_unique<IndexFile>();
        // The file is created when it is built anew or is missing on disk; otherwise the file on
        // disk is opened and the tag added to it.
        if (spec.tag.empty() || !std::filesystem::exists(path)) {
            // With the table exclusive no other station has the file open: the new file is
            // built beside it and replaces it only once complete, so that a failure half-way
            // leaves the old file (or none) instead of a damaged one.
            if (options.exclusive && !options.createNew) {
                building = OsFile::temporarySibling(path);
                OsFile::remove(building);
            }
            index->file = CdxFile::create(building, options);
        } else {
            index->file = CdxFile::open(path, options);
        }
        target = index.get();
        indexFiles_.push_back(std::move(index));
    }
    // A file built under a temporary name goes, with its orders, when the build fails.
    struct DropUnfinished {
        WorkArea& area;
        IndexFile* file;
        const std::string& building;
        const std::string& path;
        bool done = false;
        ~DropUnfinished() {
            if (done || building == path) return;
            auto& files = area.indexFiles_;
            auto& orders = area.orders_;
            orders.erase(std::remove_if(orders.begin(), orders.end(),
                                        [&](const auto& o) { return o->file == file; }),
                         orders.end());
            files.erase(std::remove_if(files.begin(), files.end(),
                                       [&](const auto& f) { return f.get() == file; }),
                        files.end());
            area.active_ = 0;
            OsFile::remove(building);
        }
    } unfinished{*this, target, building, path};
    CdxTagBuilder builder = target->file->buildTag(tagSpec);
    if (collectFirst) {
        // The gathered keys are fed to the builder, and their memory is released before the rest
        // of the work.
        for (const auto& [key, recno] : early) builder.add(key, recno);
        early.clear();
        early.shrink_to_fit();
    } else {
        walk([&](std::string_view k, std::uint32_t r) { builder.add(k, r); });
    }
    CdxTag& tag = builder.finish();
    // The temporary file takes the final name only after finish() has succeeded.
    if (building != path) target->file->replace(path);
    unfinished.done = true;
    // Registered so that this file can be maintained when opened again later in this process.
    registerKey(spec.keyText, spec.key);
    if (!spec.conditionText.empty() && spec.condition)
        registerCondition(spec.conditionText, spec.condition);

    // The tag's order: replaced in place, or added after the others; it becomes active.
    auto order = std::make_unique<Order>();
    order->file = target;
    order->tag = &tag;
    order->key = spec.key;
    order->condition = spec.condition;
    // False only when a condition text was given without a callback for it.
    order->conditionKnown = spec.conditionText.empty() || static_cast<bool>(spec.condition);
    order->cursor = std::make_unique<CdxCursor>(tag);
    int number = 0;
    // A tag of the same name in this file is replaced in its place, keeping its order number;
    // otherwise the new order goes after all the others.
    for (std::size_t i = 0; i < orders_.size(); ++i) {
        if (orders_[i]->file == target && orders_[i]->tag->name() == tag.name())
            number = static_cast<int>(i + 1);
    }
    if (number) {
        orders_[static_cast<std::size_t>(number - 1)] = std::move(order);
    } else {
        orders_.push_back(std::move(order));
        number = orderCount();
    }
    // Other tags of the file may have moved in the directory: point their orders at them again.
    for (auto& o : orders_) {
        if (o->file == target && o->tag != &tag) {
            CdxTag* again = target->file->tag(o->tag->name());
            if (again && again != o->tag) {
                o->tag = again;
                o->cursor = std::make_unique<CdxCursor>(*again);
            }
        }
    }
    // The new order becomes active, positioned on its first row.
    active_ = number;
    goTop();
}

// Every order is rebuilt from every row in physical order, with the name, texts, type, width,
// uniqueness and direction its tag already stores.
void WorkArea::rebuildIndexes() {
    checkIndexesMaintainable();
    const std::uint32_t total = dbf_.rowCount();
    for (auto& o : orders_) {
        CdxTagSpec spec;
        spec.name = o->tag->name();
        spec.keyExpr = o->tag->keyExpr();
        spec.forExpr = o->tag->forExpr();
        spec.type = o->tag->keyType();
        spec.keyLength = o->tag->keyLength();
        spec.unique = o->tag->unique();
        spec.descending = o->tag->descending();
        CdxTagBuilder builder = o->file->file->buildTag(spec);
        {
            constexpr std::uint32_t kChunk = 2048;
            std::string rows;
            WorkAreaRowGuard guard(*this);
            for (std::uint32_t first = 1; first <= total; first += kChunk) {
                std::uint32_t n = std::min(kChunk, total - first + 1);
                dbf_.readRows(first, n, rows);
                for (std::uint32_t i = 0; i < n; ++i) {
                    guard.show(rows.data() + static_cast<std::size_t>(i) * dbf_.rowLength(),
                               static_cast<std::size_t>(dbf_.rowLength()), first + i);
                    if (o->condition && !o->condition(*this)) continue;
                    // keyOfRow has a value here: checkIndexesMaintainable raised before the loop
                    // for any order without a key.
                    builder.add(*keyOfRow(*this, o->key, *o->tag), first + i);
                }
            }
        }
        CdxTag& tag = builder.finish();
        o->tag = &tag;
        o->cursor = std::make_unique<CdxCursor>(tag);
        o->synced = false;
        // Tags of the same file rebuilt before this one may have moved.
        for (auto& other : orders_) {
            if (other.get() != o.get() && other->file == o->file) {
                CdxTag* again = o->file->file->tag(other->tag->name());
                if (again && again != other->tag) {
                    other->tag = again;
                    other->cursor = std::make_unique<CdxCursor>(*again);
                }
            }
        }
    }
}

bool WorkArea::setOrder(int number) {
    requireOpen();
    // A number outside 0..orderCount leaves the order unchanged.
    if (number < 0 || number > orderCount()) return false;
    commit();
    active_ = number;
    // The position stays on the same row, but the newly active cursor may be anywhere, so it
    // counts as unsynced.
    if (Order* o = activeOrder()) o->synced = false;
    return true;
}

bool WorkArea::setOrder(std::string_view tagName) {
    int n = orderNumber(tagName);
    // An empty name selects physical order; an unknown name fails.
    if (n == 0) return tagName.empty() ? setOrder(0) : false;
    return setOrder(n);
}

int WorkArea::orderNumber(std::string_view tagName) const {
    for (std::size_t i = 0; i < orders_.size(); ++i) {
        const std::string& name = orders_[i]->tag->name();
        // The lengths are compared first, then the bytes without regard to case.
        if (name.size() == tagName.size() &&
            std::equal(name.begin(), name.end(), tagName.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) ==
                       std::toupper(static_cast<unsigned char>(b));
            }))
            return static_cast<int>(i + 1);
    }
    return 0;
}

std::string WorkArea::orderName(int number) const {
    // -1 stands for the active order; 0 or an out-of-range number gives an empty result.
    int n = number < 0 ? active_ : number;
    if (n < 1 || n > orderCount()) return {};
    return orders_[static_cast<std::size_t>(n - 1)]->tag->name();
}

std::string WorkArea::orderKeyText(int number) const {
    int n = number < 0 ? active_ : number;
    if (n < 1 || n > orderCount()) return {};
    return orders_[static_cast<std::size_t>(n - 1)]->tag->keyExpr();
}

std::string WorkArea::orderCondition(int number) const {
    int n = number < 0 ? active_ : number;
    if (n < 1 || n > orderCount()) return {};
    return orders_[static_cast<std::size_t>(n - 1)]->tag->forExpr();
}

bool WorkArea::orderUnique(int number) const {
    int n = number < 0 ? active_ : number;
    if (n < 1 || n > orderCount()) return false;
    return orders_[static_cast<std::size_t>(n - 1)]->tag->unique();
}

bool WorkArea::orderKeyIsNumber(int number) const {
    int n = number < 0 ? active_ : number;
    if (n < 1 || n > orderCount()) return false;
    return orders_[static_cast<std::size_t>(n - 1)]->tag->keyType() == CdxKeyType::Number;
}

std::string WorkArea::orderFile(int number) const {
    int n = number < 0 ? active_ : number;
    if (n < 1 || n > orderCount()) return {};
    // A relative path is made absolute against the current directory at the time of the call.
    return std::filesystem::absolute(orders_[static_cast<std::size_t>(n - 1)]->file->file->path())
        .string();
}

void WorkArea::setRange(std::optional<std::string> low, std::optional<std::string> high) {
    requireOpen();
    Order* o = activeOrder();
    // In physical order there is nothing to bound, and the call does nothing. Setting a range does
    // not move the position.
    if (!o) return;
    o->low = std::move(low);
    o->high = std::move(high);
    o->synced = false;
}

std::optional<std::string> WorkArea::rangeLow() const {
    Order* o = activeOrder();
    return o ? o->low : std::nullopt;
}

std::optional<std::string> WorkArea::rangeHigh() const {
    Order* o = activeOrder();
    return o ? o->high : std::nullopt;
}

std::uint64_t WorkArea::keyCount() {
    requireOpen();
    // The pending row is written first, so that the count reflects it.
    commit();
    Order* o = activeOrder();
    if (!o) {
        // Physical order: the visible rows.
        std::uint64_t n = 0;
        const std::uint32_t total = rowCount();
        std::string row;
        for (std::uint32_t r = 1; r <= total; ++r) {
            dbf_.readRow(r, row);
            // Every row is read one at a time. A row whose first byte is '*' is marked deleted,
            // and it is left out only while deleted rows are hidden.
            if (!(settings().deletedHidden && row[0] == '*')) ++n;
        }
        return n;
    }
    return o->tag->keyCount(o->low.value_or(std::string()), o->high.value_or(std::string()));
}

std::uint64_t WorkArea::keyPosition() {
    requireOpen();
    commit();
    Order* o = activeOrder();
    // In physical order the position is the record number, or 0 past the end.
    if (!o) return eof_ ? 0 : recno_;
    auto session = o->file->file->readSession();
    // A row that is not in the index, or the position past the end, gives 0.
    if (!syncCursor(*o)) return 0;
    return o->cursor->position(o->low.value_or(std::string()), o->high.value_or(std::string()));
}

bool WorkArea::goToKeyPosition(std::uint64_t position) {
    requireOpen();
    commit();
    Order* o = activeOrder();
    if (!o) {
        goTo(static_cast<std::uint32_t>(position));
        return !eof_;
    }
    auto session = o->file->file->readSession();
    if (!o->cursor->goToPosition(position, o->low.value_or(std::string()),
                                 o->high.value_or(std::string()))) {
        setEof();
        return false;
    }
    // The row at that entry is loaded and the cursor now stands on it; bof and found are cleared.
    loadRow(o->cursor->recno());
    o->synced = true;
    bof_ = found_ = false;
    return !eof_;
}

std::string WorkArea::currentKey() {
    requireOpen();
    Order* o = activeOrder();
    if (!o || eof_) return {};
    // The key is computed from the row when possible. Without a key callback, the key stored in
    // the index is read through the cursor.
    if (auto key = keyOfRow(*this, o->key, *o->tag)) return *key;
    auto session = o->file->file->readSession();
    return syncCursor(*o) ? o->cursor->key() : std::string();
}

}  // namespace velt::engine
