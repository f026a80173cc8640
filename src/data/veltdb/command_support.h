// What the veltdb commands on a salon's data folder share: their option words, the folder as the
// current folder for a while, reading a table of the folder, and money as whole cents shown the
// Italian way or plainly.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/engine/work_area.h"
#include "util/date.h"
#include "util/failure.h"

namespace velt::veltdb {

// A mistake of the operator's command line or data; run() shows "veltdb: " + what().
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The words and options of one command: `valued` options take the next word as their value,
// `flags` stand alone. Unknown options, a repeated one and a missing value are CommandErrors.
struct CommandLine {
    std::vector<std::string> words;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    CommandLine(const std::vector<std::string>& args, const std::set<std::string>& valued,
                const std::set<std::string>& flagNames);
    bool has(const std::string& option) const;
    // The option's value read as a whole number in [low, high]; `fallback` when absent.
    int wholeNumber(const std::string& option, int fallback, int low, int high) const;
    // The option's value read as a date "dd/mm/yyyy"; a required option must be given.
    Date date(const std::string& option) const;
};

// Makes `folder` the current folder for the lifetime of the object; CommandError when it cannot.
class InFolder {
  public:
    explicit InFolder(const std::string& folder);
    ~InFolder();
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    std::string previous_;
};

// Opens the table `name` (upper-case base name) of the data folder shared and read-only, so
// that stations at work on it are not disturbed; rows marked deleted stay hidden.
void openFolderTable(engine::WorkArea& area, const std::string& folder, const std::string& name);

// A CommandError unless `folder` is an existing folder.
void requireFolder(const std::string& folder);

// The file the operator named, as the program names its files: a name without extension gets
// `extension`, and the name is matched in any letter case ("tipipre" finds TIPIPRE.DBF). The
// name as given when nothing matches, so that the error names what was typed.
std::string findFile(const std::string& given, const char* extension);
// Sets the memo extension for the table the tool opens: ".DBT" as the program names them, or
// ".FPT" for a FoxPro table copied from elsewhere that has only that file.
void chooseMemoExtension(const std::string& table);
// An engine failure as the tool tells it (Windows-1252 text, like the file names).
std::string failureText(const Failure& f);

// A table amount (two decimals) as whole cents.
std::int64_t toCents(double amount);
// 1234567 cents as "12.345,67"; whole numbers as "1.234".
std::string italianMoney(std::int64_t cents);
std::string italianWhole(std::int64_t n);
// 1234567 cents as "12345.67".
std::string plainMoney(std::int64_t cents);

}  // namespace velt::veltdb
