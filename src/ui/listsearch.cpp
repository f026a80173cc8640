/*
 * Incremental keyboard search for a browse list over the current work area. KEYSEARCH builds an
 * upper-cased text across keystrokes and seeks cPrefix plus that text. KEYSEEK jumps by one letter
 * and steps down through rows that share it. KEYLOCATE tests a computed text of each record
 * instead of the index key. Each notes the starting record and key position, goes back there when
 * nothing matches, and tells the list through ShowMoved how far the row moved. The typed text and
 * the record where the last search ended live in one process-wide state shared by every list.
 */
#include "ui/listsearch.h"

#include <cstdint>

#include "data/engine/work_areas.h"
#include "ui/browse.h"

namespace velt {

namespace {

using engine::WorkArea;
using engine::WorkAreas;

struct SearchState {
    std::string typed;
    // Checked on the next key: if the current record is no longer this one, the typed text starts
    // over.
    std::uint32_t endedAt = 0;  // record where the last search ended
};

SearchState& state() {
    static SearchState s;
    return s;
}

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperAscii(std::string s) {
    for (char& c : s) c = upperAscii(c);
    return s;
}

bool printable(int nKey) {
    return nKey >= 32 && nKey <= 126;
}

bool beginsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// At end of file this is 0, so the difference of two positions is the number of rows the list
// moved.
long position(WorkArea& wa) {
    return wa.eof() ? 0 : static_cast<long>(wa.keyPosition());
}

// The list's navigation keys start a new typed text.
void listenToNavigation() {
    // Set on the first keystroke, and only when no other handler already holds bNavigated.
    if (!TWBrowse::bNavigated) TWBrowse::bNavigated = [](TWBrowse&) { KEYSEARCH(); };
}

// Shows the list around its current row after the row moved from `fromPos`.
void showMoved(TWBrowse& oList, WorkArea& wa, long fromPos) {
    oList.ShowMoved(position(wa) - fromPos);
}

}  // namespace

void KEYSEARCH() {
    state().typed.clear();
}

const std::string& keySearchText() {
    return state().typed;
}

void KEYSEARCH(TWBrowse& oList, int nKey, const std::string& cPrefix) {
    listenToNavigation();
    SearchState& s = state();
    WorkArea& wa = WorkAreas::current();
    if (!wa.isOpen()) return;
    // A row reached some other way, or end of file, discards the text typed so far.
    if (wa.eof() || wa.recno() != s.endedAt) s.typed.clear();
    if (!printable(nKey) && nKey != 8) return;
    const std::uint32_t noted = wa.recno();
    const bool notedEof = wa.eof();
    const long notedPos = position(wa);
    // Backspace (8) shortens the text; when the text is already empty, the seek is for cPrefix
    // alone.
    if (nKey == 8) {
        if (!s.typed.empty()) s.typed.pop_back();
    } else {
        s.typed += upperAscii(static_cast<char>(nKey));
    }
    // A failed seek drops the character just added and puts the row back; at end of file, goBottom
    // and skip(1) land past the last row again rather than on the noted record.
    if (!wa.seek(Value(cPrefix + s.typed))) {
        if (!s.typed.empty()) s.typed.pop_back();
        if (notedEof) {
            wa.goBottom();
            wa.skip(1);
        } else {
            wa.goTo(noted);
        }
    }
    if (wa.recno() != noted || wa.eof() != notedEof) showMoved(oList, wa, notedPos);
    s.endedAt = wa.recno();
}

void KEYSEEK(TWBrowse& oList, int nKey, const std::string& cPrefix) {
    if (!printable(nKey)) return;
    WorkArea& wa = WorkAreas::current();
    if (!wa.isOpen() || wa.eof()) return;
    const std::string target = cPrefix + upperAscii(static_cast<char>(nKey));
    const std::uint32_t start = wa.recno();
    const long startPos = position(wa);
    // When the current row and the next one both start with the letter, a repeated press moves one
    // row down instead of seeking.
    if (beginsWith(upperAscii(wa.currentKey()), target)) {
        wa.skip(1);
        if (!wa.eof() && beginsWith(upperAscii(wa.currentKey()), target)) {
            wa.skip(-1);
            oList.GoDown();  // the next row of the same letter, one line lower
            return;
        }
    }
    const char typed = static_cast<char>(nKey);
    const std::string lower =
        cPrefix + (typed >= 'A' && typed <= 'Z' ? static_cast<char>(typed - 'A' + 'a') : typed);
    // Tries the upper-case key first, then the lower-case one: 'a' with prefix "X" seeks "XA",
    // then "Xa".
    if (!wa.seek(Value(target)) && !wa.seek(Value(lower))) {
        wa.goTo(start);
        if (position(wa) != startPos) showMoved(oList, wa, startPos);
        return;
    }
    // The row found on the first line; the list learns how far it moved (its scroll position).
    if (wa.recno() != start) oList.ShowMoved(position(wa) - startPos, 1);
}

void KEYLOCATE(TWBrowse& oList, int nKey,
               const std::function<std::string(engine::WorkArea&)>& cExpr) {
    if (!printable(nKey) || !cExpr) return;
    WorkArea& wa = WorkAreas::current();
    if (!wa.isOpen() || wa.eof()) return;
    const std::string target(1, upperAscii(static_cast<char>(nKey)));
    const std::uint32_t start = wa.recno();
    const long startPos = position(wa);
    auto matches = [&](WorkArea& w) { return beginsWith(upperAscii(cExpr(w)), target); };
    // Only the first character of the computed text counts, upper-cased; when neither locate call
    // finds a match, the record goes back to where it started.
    if (!wa.locate(matches, false) && !wa.locate(matches, true)) wa.goTo(start);
    if (wa.recno() != start) showMoved(oList, wa, startPos);
}

}  // namespace velt
