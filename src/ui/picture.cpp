/*
 * Drives masked editing of form fields from picture strings of the form "@flags mask". Picture
 * splits a picture into function flags and a mask. FieldRules fixes, for a kind of field, the
 * working mask, the maximum length and the overwrite mode, and converts values to editing text,
 * display text and back. EditBuffer applies keystrokes, deletions and pastes to the text, caret
 * and selection under those rules. A typical path is FieldRules, then focusText into an
 * EditBuffer, edits, and readBack with badDate or numberTooBig checks.
 */
#include "ui/picture.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "util/format.h"

namespace velt {
namespace {

// `value` with the decimals of `mask` and no thousands marks, "," as the decimal point when
// `european` (as the field shows numbers while it has the focus).
std::string plainNumber(double value, const std::string& mask, bool european) {
    // Decimals are the count of 9 and # after the point: mask "999.99" turns 3.14159 into "3.14",
    // or "3,14" when european.
    const auto point = mask.find('.');
    int decimals = 0;
    if (point != std::string::npos)
        for (std::size_t i = point + 1; i < mask.size(); ++i)
            decimals += mask[i] == '9' || mask[i] == '#';
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    if (european)
        for (char& c : out)
            if (c == '.') c = ',';
    return out;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Letters of Windows-1252: ASCII and the accented ones.
bool isLetter(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalpha(u) || (u >= 0xC0 && u != 0xD7 && u != 0xF7) || u == 0x8A || u == 0x8C ||
           u == 0x8E || u == 0x9A || u == 0x9C || u == 0x9E || u == 0x9F;
}

// Shifts lowercase letters to uppercase within the single-byte set; any byte without an uppercase
// form comes back unchanged.
char upperChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);
    if (u == 0x9A || u == 0x9C || u == 0x9E) return static_cast<char>(u - 16);
    if (u == 0xFF) return static_cast<char>(0x9F);
    return c;
}

// Only spaces are trimmed, not tabs.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
std::string alltrim(std::string s) {
    s = rtrim(std::move(s));
    size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

}  // namespace

// Only the first blank splits flags from mask: "@! AAA" gives function "!" and mask "AAA", "@Z"
// gives function "Z" with no mask, and a picture without '@' is all mask.
Picture Picture::parse(const std::string& picture) {
    Picture p;
    if (!picture.empty() && picture[0] == '@') {
        size_t blank = picture.find(' ');
        p.function = picture.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
        if (blank != std::string::npos) p.mask = picture.substr(blank + 1);
    } else {
        p.mask = picture;
    }
    return p;
}

// Flags match without regard to case.
bool Picture::has(char flag) const {
    char u = upperChar(flag);
    for (char c : function)
        if (upperChar(c) == u) return true;
    return false;
}

bool Picture::hasLiterals() const {
    for (char c : mask)
        if (isLiteral(c)) return true;
    return false;
}

// Any other mask character, including literals and lowercase letters, accepts nothing.
bool Picture::accepts(char maskChar, char c) {
    switch (maskChar) {
        case '9':
            return isDigit(c);
        case 'A':
            return isLetter(c);
        case 'X':
            return true;
        default:
            return false;
    }
}

// Rebuilds the picture in the form parse reads.
std::string Picture::text() const {
    if (function.empty()) return mask;
    return "@" + function + (mask.empty() ? "" : " " + mask);
}

FieldKind fieldKindOf(const Value& v) {
    if (v.isNumber()) return FieldKind::Number;
    if (v.isDate()) return FieldKind::Date;
    if (v.isLogical()) return FieldKind::Logical;
    return FieldKind::Text;
}

std::string formatNumberTemplate(double value, const std::string& numberTemplate) {
    return formatNumber(value, numberTemplate);
}

// Defaults fill an empty picture: dates get "99/99/9999" and 10 characters, numbers get ten 9s and
// the mask's length, and logicals get one character. Text is limited to the mask's length when the
// mask has literals; otherwise it takes textLength, or 32767 when no length is given.
FieldRules::FieldRules(FieldKind kind, const std::string& picture, int textLength)
    : kind_(kind), pic_(Picture::parse(picture)), textLength_(textLength) {
    mask_ = pic_.mask;
    switch (kind_) {
        case FieldKind::Date:
            if (mask_.empty()) mask_ = "99/99/9999";
            maxLength_ = 10;
            break;
        case FieldKind::Logical:
            maxLength_ = 1;
            break;
        case FieldKind::Number:
            if (mask_.empty()) mask_ = "9999999999";
            maxLength_ = static_cast<int>(mask_.size());
            break;
        case FieldKind::Text:
            if (pic_.hasLiterals())
                maxLength_ = static_cast<int>(mask_.size());
            else
                maxLength_ = textLength_ > 0 ? textLength_ : 32767;
            break;
    }
}

// Overwrite mode applies only to text and date fields whose working mask has literals.
bool FieldRules::overwrite() const {
    return (kind_ == FieldKind::Text || kind_ == FieldKind::Date) &&
           Picture{pic_.function, mask_}.hasLiterals();
}

std::string FieldRules::numberTemplate() const {
    return (pic_.function.empty() ? std::string() : "@" + pic_.function + " ") + mask_;
}

// Drops the Z flag in either case and the commas of the mask: "@EZ 999,999.99" becomes "@E
// 999999.99".
std::string FieldRules::numberFocusTemplate() const {
    std::string flags;
    for (char c : pic_.function)
        if (upperChar(c) != 'Z') flags += c;
    std::string mask;
    for (char c : mask_)
        if (c != ',') mask += c;
    return (flags.empty() ? std::string() : "@" + flags + " ") + mask;
}

namespace {
// Literal positions take the mask's character and the rest take the value's character at the same
// index, or a blank past its end, so a value character at a literal position is lost.
std::string withLiterals(const std::string& value, const std::string& mask) {
    std::string out(mask.size(), ' ');
    for (size_t i = 0; i < mask.size(); ++i)
        out[i] = Picture::isLiteral(mask[i]) ? mask[i] : (i < value.size() ? value[i] : ' ');
    return out;
}
}  // namespace

std::string FieldRules::focusText(const Value& v) const {
    switch (kind_) {
        case FieldKind::Number: {
            std::string t = formatNumberTemplate(v.num(), numberFocusTemplate());
            // A number too big for the picture (refused when the form is confirmed) is edited as
            // the plain number: the asterisks only show, out of the field, that it does not fit.
            if (t.find('*') != std::string::npos) return plainNumber(v.num(), mask_, pic_.has('E'));
            return t;
        }
        case FieldKind::Date:
            return v.date().toString();
        case FieldKind::Logical:
            return v.logical() ? "T" : "F";
        case FieldKind::Text: {
            std::string t = v.text();
            // Uppercases the text when the '!' flag is set, then lays it over the mask in
            // overwrite mode, or trims trailing blanks otherwise.
            if (pic_.has('!'))
                for (char& c : t) c = upperChar(c);
            if (overwrite()) return withLiterals(t, mask_);
            return rtrim(t);
        }
    }
    return {};
}

std::string FieldRules::displayText(const Value& v) const {
    switch (kind_) {
        case FieldKind::Number:
            // Uses the full template with thousands marks, trimmed on both sides.
            return alltrim(formatNumberTemplate(v.num(), numberTemplate()));
        case FieldKind::Date:
            return v.date().toString();
        case FieldKind::Logical:
            return v.logical() ? "T" : "F";
        case FieldKind::Text:
            return focusText(v);
    }
    return {};
}

Value FieldRules::readBack(const std::string& text) const {
    switch (kind_) {
        case FieldKind::Number: {
            std::string s;
            // Only digits and '-' are kept, each comma becomes the point and every other
            // character, the point included, is dropped: "1.234,5" reads as 1234.5. Empty text
            // reads as 0.
            for (char c : text) {
                if (c == ',')
                    s += '.';
                else if (isDigit(c) || c == '-')
                    s += c;
            }
            return Value(s.empty() ? 0.0 : std::strtod(s.c_str(), nullptr));
        }
        case FieldKind::Date:
            return Value(Date::parse(text));
        case FieldKind::Logical:
            // True only when the text starts with T or t.
            return Value(!text.empty() && upperChar(text[0]) == 'T');
        case FieldKind::Text: {
            std::string t = text;
            // Text is padded with blanks up to textLength but never cut.
            if (textLength_ > 0 && static_cast<int>(t.size()) < textLength_)
                t.append(textLength_ - t.size(), ' ');
            return Value(t);
        }
    }
    return {};
}

bool FieldRules::badDate(const std::string& text) const {
    if (kind_ != FieldKind::Date) return false;
    bool typed = false;
    for (char c : text)
        if (isDigit(c)) typed = true;
    // Text with no digit counts as an empty date, not a bad one.
    return typed && Date::parse(text).isEmpty();
}

bool FieldRules::numberTooBig(double value) const {
    if (kind_ != FieldKind::Number) return false;
    std::string t = numberTemplate();
    // The "Z" flag would hide a zero, never an overflow.
    return formatNumberTemplate(value, t).find('*') != std::string::npos;
}

void EditBuffer::setText(const std::string& t) {
    text = t;
    // A new text puts the caret and selection back at the start.
    caret = 0;
    selStart = 0;
    selLength = 0;
}

bool EditBuffer::deleteSelection() {
    if (selLength <= 0) return false;
    // The selection is clamped to the text; the caret moves to where the removed run began, and
    // the return says whether anything went.
    int start = std::max(0, std::min(selStart, static_cast<int>(text.size())));
    int len = std::min(selLength, static_cast<int>(text.size()) - start);
    text.erase(start, len);
    caret = start;
    selLength = 0;
    return len > 0;
}

void EditBuffer::skipLiteralsForward() {
    const std::string& m = rules_.mask();
    while (caret < static_cast<int>(m.size()) && Picture::isLiteral(m[caret])) ++caret;
}

// Tab, CR, LF and Escape are refused for every kind. A logical field replaces its whole text with
// T or F. In a number '.' is typed as ',', only one comma is allowed and the length stops at
// maxLength. The selection is removed even when the character is then refused, and the return
// reports that change.
bool EditBuffer::typeChar(char c) {
    const FieldKind kind = rules_.kind();
    const Picture& pic = rules_.picture();
    const std::string& mask = rules_.mask();
    if (c == '\t' || c == '\r' || c == '\n' || c == 27) return false;
    if (kind == FieldKind::Logical) {
        c = upperChar(c);
        if (c != 'T' && c != 'F') return false;
        text = std::string(1, c);
        caret = 1;
        selLength = 0;
        return true;
    }
    if (kind == FieldKind::Number) {
        if (c == '.') c = ',';
        if (!isDigit(c) && c != ',') return false;
        bool changed = deleteSelection();
        if (c == ',' && text.find(',') != std::string::npos) return changed;
        if (static_cast<int>(text.size()) >= rules_.maxLength()) return changed;
        text.insert(text.begin() + std::min(caret, static_cast<int>(text.size())), c);
        ++caret;
        return true;
    }
    if (pic.has('!')) c = upperChar(c);
    if (rules_.overwrite()) {
        // Overwrite mode collapses a selection to its start without clearing it, skips literals,
        // checks the character against its mask position, pads the text to the mask and replaces
        // it.
        if (selLength > 0) {
            caret = selStart;
            selLength = 0;
        }
        skipLiteralsForward();
        if (caret >= static_cast<int>(mask.size())) return false;
        if (!Picture::accepts(mask[caret], c)) return false;
        if (text.size() < mask.size()) text.append(mask.size() - text.size(), ' ');
        text[caret] = c;
        ++caret;
        skipLiteralsForward();
        return true;
    }
    if (mask.empty()) {
        if (pic.has('9') && !isDigit(c)) return false;
    } else {
        // In insert mode the character is checked against the mask at the insertion point, or the
        // mask's last character past its end; with no mask only the '9' flag restricts input, to
        // digits.
        int at = selLength > 0 ? selStart : caret;
        char m = at < static_cast<int>(mask.size()) ? mask[at] : mask.back();
        if (!Picture::accepts(m, c)) return false;
    }
    bool changed = deleteSelection();
    if (static_cast<int>(text.size()) >= rules_.maxLength()) return changed;
    text.insert(text.begin() + std::min(caret, static_cast<int>(text.size())), c);
    ++caret;
    return true;
}

bool EditBuffer::backspace() {
    if (rules_.kind() == FieldKind::Logical) return false;
    if (rules_.overwrite()) {
        const std::string& mask = rules_.mask();
        // Blanks the non-literal positions of a selection and leaves literals as they are.
        if (selLength > 0) {
            bool changed = false;
            for (int i = selStart; i < selStart + selLength && i < static_cast<int>(text.size());
                 ++i)
                if (!Picture::isLiteral(mask[i]) && text[i] != ' ') text[i] = ' ', changed = true;
            caret = selStart;
            selLength = 0;
            return changed;
        }
        // Steps back over literals to the nearest editable position, blanks it and moves the caret
        // there.
        int p = caret - 1;
        while (p >= 0 && p < static_cast<int>(mask.size()) && Picture::isLiteral(mask[p])) --p;
        if (p < 0) return false;
        if (text.size() < mask.size()) text.append(mask.size() - text.size(), ' ');
        text[p] = ' ';
        caret = p;
        return true;
    }
    if (deleteSelection()) return true;
    if (caret <= 0 || text.empty()) return false;
    caret = std::min(caret, static_cast<int>(text.size()));
    text.erase(caret - 1, 1);
    --caret;
    return true;
}

bool EditBuffer::deleteKey() {
    if (rules_.kind() == FieldKind::Logical) return false;
    if (rules_.overwrite()) {
        const std::string& mask = rules_.mask();
        // A selection is blanked as backspace does. Otherwise the first editable position at or
        // after the caret is blanked, with the caret left on it.
        if (selLength > 0) return backspace();
        skipLiteralsForward();
        if (caret >= static_cast<int>(mask.size())) return false;
        if (text.size() < mask.size()) text.append(mask.size() - text.size(), ' ');
        text[caret] = ' ';
        return true;
    }
    if (deleteSelection()) return true;
    if (caret >= static_cast<int>(text.size())) return false;
    text.erase(caret, 1);
    return true;
}

// Stops at the first line break; each character goes through typeChar, so refused ones are
// skipped, and the result is true if any character changed the text.
bool EditBuffer::paste(const std::string& clip) {
    bool changed = false;
    for (char c : clip) {
        if (c == '\r' || c == '\n') break;
        changed = typeChar(c) || changed;
    }
    return changed;
}

}  // namespace velt
