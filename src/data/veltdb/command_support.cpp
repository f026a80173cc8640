// Shared pieces of the folder commands. Money is kept in whole cents from the moment it is read
// so that sums over thousands of rows come out to the cent, as the owner adds them by hand.
#include "data/veltdb/command_support.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "data/engine/settings.h"
#include "util/cp1252.h"
#include "util/failure.h"

namespace velt::veltdb {

CommandLine::CommandLine(const std::vector<std::string>& args, const std::set<std::string>& valued,
                         const std::set<std::string>& flagNames) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) {
            words.push_back(a);
            continue;
        }
        if (values.count(a) || flags.count(a)) throw CommandError("opzione ripetuta " + a);
        if (flagNames.count(a)) {
            flags.insert(a);
        } else if (valued.count(a)) {
            if (i + 1 >= args.size()) throw CommandError("manca il valore di " + a);
            values[a] = args[++i];
        } else {
            throw CommandError("opzione sconosciuta " + a);
        }
    }
}

bool CommandLine::has(const std::string& option) const {
    return values.count(option) || flags.count(option);
}

int CommandLine::wholeNumber(const std::string& option, int fallback, int low, int high) const {
    auto it = values.find(option);
    if (it == values.end()) return fallback;
    const std::string& text = it->second;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || n < low || n > high)
        throw CommandError(option + " vuole un numero intero da " + std::to_string(low) + " a " +
                           std::to_string(high) + ", non \"" + text + "\"");
    return static_cast<int>(n);
}

Date CommandLine::date(const std::string& option) const {
    auto it = values.find(option);
    if (it == values.end()) throw CommandError("manca " + option + " gg/mm/aaaa");
    const std::string& text = it->second;
    // Four-digit years only: a report over the wrong century is worse than a refusal.
    Date d = text.size() == 10 ? Date::parse(text) : Date();
    if (d.isEmpty()) throw CommandError(option + ": data non valida \"" + text + "\" (gg/mm/aaaa)");
    return d;
}

InFolder::InFolder(const std::string& folder) {
    char here[4096];
    if (::getcwd(here, sizeof here)) previous_ = here;
    if (::chdir(folder.c_str()) != 0) throw CommandError("la cartella " + folder + " non esiste");
}

InFolder::~InFolder() {
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) {
        // The folder we came from has gone; nothing sensible is left to do.
    }
}

void requireFolder(const std::string& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        throw CommandError("la cartella " + folder + " non esiste");
}

void openFolderTable(engine::WorkArea& area, const std::string& folder, const std::string& name) {
    engine::settings().deletedHidden = true;
    engine::settings().memoExtension = ".DBT";
    const std::string path = (std::filesystem::path(folder) / (name + ".DBF")).string();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw CommandError("la cartella " + folder + " non ha la tabella " + name +
                           ".DBF: non \xC3\xA8 una cartella dei dati di VELT");
    area.open(path, engine::OpenOptions{name, true, true});
}

std::int64_t toCents(double amount) {
    return std::llround(amount * 100);
}

namespace {

// Digits of |n| with a dot every three from the right.
std::string grouped(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return (n < 0 ? "-" : "") + out;
}

std::string twoDigits(std::int64_t n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

}  // namespace

std::string italianMoney(std::int64_t cents) {
    const std::int64_t magnitude = cents < 0 ? -cents : cents;
    return (cents < 0 ? "-" : "") + grouped(magnitude / 100) + "," + twoDigits(magnitude % 100);
}

std::string italianWhole(std::int64_t n) {
    return grouped(n);
}

std::string plainMoney(std::int64_t cents) {
    const std::int64_t magnitude = cents < 0 ? -cents : cents;
    return (cents < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." +
           twoDigits(magnitude % 100);
}

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

}  // namespace

// The file the operator named, as the program names its files: a name without extension gets
// `extension`, and the name is matched in any letter case ("tipipre" finds TIPIPRE.DBF). The
// name as given when nothing matches, so that the error names what was typed.
std::string findFile(const std::string& given, const char* extension) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_regular_file(given, ec)) return given;
    const fs::path path(given);
    std::vector<std::string> wanted{path.filename().string()};
    if (!path.has_extension()) wanted.push_back(wanted.front() + extension);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    for (const std::string& name : wanted) {
        if (fs::is_regular_file(folder / name, ec)) return (folder / name).string();
    }
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (const std::string& w : wanted) {
            if (sameNameIgnoringCase(name, w) && it->is_regular_file(ec))
                return path.has_parent_path() ? (folder / name).string() : name;
        }
    }
    return given;
}

// The memo extension of the tables the tool opens: ".DBT" as the program names them, or
// ".FPT" for a FoxPro table copied from elsewhere that has only that file.
void chooseMemoExtension(const std::string& table) {
    engine::settings().memoExtension = ".DBT";
    std::string dbt = engine::withExtension(table, ".DBT");
    std::string fpt = engine::withExtension(table, ".FPT");
    if (!std::filesystem::exists(dbt) && std::filesystem::exists(fpt))
        engine::settings().memoExtension = ".FPT";
    if (!std::filesystem::exists(dbt) && !std::filesystem::exists(fpt)) {
        std::string lower = engine::withExtension(table, ".fpt");
        if (std::filesystem::exists(lower))
            engine::settings().memoExtension = ".fpt";
        else if (std::filesystem::exists(engine::withExtension(table, ".dbt")))
            engine::settings().memoExtension = ".dbt";
    }
}

std::string failureText(const Failure& f) {
    using namespace oscode;
    const std::string& file = f.fileName;
    // The disk troubles in the words the program uses for them.
    switch (f.osCode) {
        case kNotReady:
            return "Disco " + file + " non pronto.";
        case kSectorNotFound:
        case kGenFailure:
            return "Disco " + file + " non formattato.";
        case kWriteProtect:
            return "Disco " + file + " protetto da scrittura.";
        case kCannotMake:
            return "Directory " + file + " piena.";
        default:
            break;
    }
    if (f.subCode == kSubCodeDiskFull) return "Spazio sul disco " + file + " insufficiente.";
    if (f.genCode == gen::kCorruption) return "Il file " + file + " risulta corrotto.";
    if (f.osCode == kSharingViolation) return "Il file " + file + " \xE8 in uso.";
    if (f.osCode == kFileNotFound) return "Impossibile aprire il file " + file + ".";
    if (f.osCode == kAccessDenied) return "Impossibile accedere al file " + file + ".";
    std::string text =
        f.description.empty() ? "errore " + std::to_string(f.genCode) : f.description;
    if (!file.empty())
        text += ": " + file;
    else if (!f.operation.empty())
        text += ": " + f.operation;
    return text;
}

}  // namespace velt::veltdb
