/*
 * Writes and reads comma-separated records. csvField quotes a field only when needed, and csvLine
 * joins fields with commas. CsvReader::next reads one record at a time straight from the stream
 * buffer, so a quoted field can run over several lines. It counts lines in lineNo_ as it goes.
 */
#include "data/veltdb/csv.h"

namespace velt::veltdb {

std::string csvField(const std::string& text) {
    // Leading or trailing spaces force quoting as well; a"b becomes "a""b".
    bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                 (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string csvLine(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += csvField(fields[i]);
    }
    return out;
}

std::optional<std::vector<std::string>> CsvReader::next(std::string& error) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false, any = false, wasQuoted = false;
    // The record's first line is kept because lineNo_ moves on inside a quoted field.
    recordLine_ = lineNo_;
    // Straight from the stream's buffer: a note of many megabytes is read in a blink.
    std::streambuf& buffer = *in_.rdbuf();
    constexpr int kEnd = std::char_traits<char>::eof();
    int c;
    while ((c = buffer.sbumpc()) != kEnd) {
        any = true;
        char ch = static_cast<char>(c);
        if (quoted) {
            if (ch == '"') {
                if (buffer.sgetc() == '"') {
                    buffer.sbumpc();
                    field += '"';
                } else {
                    quoted = false;
                }
            } else {
                if (ch == '\n') ++lineNo_;
                field += ch;
            }
            continue;
        }
        // A quote opens quoting only at the start of a field, and only once per field; elsewhere
        // ab"c stays as it is.
        if (ch == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (ch == ',') {
            fields.push_back(std::move(field));
            field.clear();
            wasQuoted = false;
        } else if (ch == '\r' && buffer.sgetc() == '\n') {
            continue;
        } else if (ch == '\n') {
            ++lineNo_;
            fields.push_back(std::move(field));
            return fields;
        } else {
            field += ch;
        }
    }
    if (quoted) {
        error = "virgolette non chiuse";
        return std::nullopt;
    }
    // No characters at all means end of input. A last line without a newline still gives its
    // record.
    if (!any) return std::nullopt;
    fields.push_back(std::move(field));
    return fields;
}

}  // namespace velt::veltdb
