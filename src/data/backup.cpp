/*
 * Saves the data files into a zip archive chosen through the prompt's file dialog, and restores
 * them from one. SAVE keeps the caller's work area and, through the ZipHooks, has a TableHold lock
 * each table before its data and memo files are stored, releasing that lock when the table changes
 * or the archive is finished. LOAD asks for every terminal to be switched off before unzipping.
 * RICARICA follows a successful load with MANUTENZIONE(false), and then with the users-index
 * rebuild set through setUsersIndexRebuild when one is set and the USERS table exists.
 */
#include "data/backup.h"

#include <unistd.h>

#include <memory>

#include "data/access.h"
#include "data/disk.h"
#include "data/engine/settings.h"
#include "data/engine/work_areas.h"
#include "data/files.h"
#include "data/maintenance.h"
#include "data/zip.h"
#include "util/failure.h"
#include "util/messages.h"
#include "util/prompt.h"

namespace velt {

using engine::WorkAreas;

namespace {

constexpr const char* kZipFilter = "File ZIP (*.zip)|*.zip";

// The rebuild callable set by setUsersIndexRebuild, held in a function-local static so it exists
// on first use; it stays empty until something is set.
UsersIndexRebuild& usersRebuild() {
    static UsersIndexRebuild rebuild;
    return rebuild;
}

// The folder the file dialogs start in, ending with a separator.
std::string startFolder() {
    return currentFolder() + "/";
}

// Adds ".zip" only when the chosen name has no extension at all, so a name such as "dati.bak" is
// used exactly as given.
std::string withZipExtension(const std::string& name) {
    return CFILEEXT(name).empty() ? name + ".zip" : name;
}

// Holds the whole-table lock of the table a listed file belongs to while its files are stored:
// writers lock before they write, so the stored files hold no half-written change. A file that
// is no table, or a table that does not open, is stored without a lock.
class TableHold {
  public:
    ~TableHold() { release(); }

    // Consecutive files of the same table, such as X.DBF and then X.DBT, share one lock. A change
    // of table releases the previous lock first. Runs of non-table files return early, because
    // both names are empty.
    void before(const std::string& file) {
        std::string table = tableOf(file);
        if (table == held_) return;
        release();
        held_ = table;
        if (!table.empty()) hold(table);
    }

    // Failures while closing are swallowed, so release can run from the destructor and from the
    // finish hook without throwing.
    void release() {
        if (area_ != 0) {
            try {
                closeWorkArea(area_);
            } catch (...) {
            }
        }
        area_ = 0;
        held_.clear();
    }

  private:
    struct NotATable {};

    // The data file of the table whose data or memo file this is; empty when there is none.
    static std::string tableOf(const std::string& file) {
        // Only .DBF and .DBT count. The last four characters are replaced with ".DBF", so
        // "a/CLIENTI.DBT" gives "a/CLIENTI.DBF", which is kept only when that data file exists.
        std::string ext = upperAscii(CFILEEXT(namePart(file)));
        if (ext != "DBF" && ext != "DBT") return {};
        std::string path = nativePath(file);
        std::string data = path.substr(0, path.size() - 4) + ".DBF";
        return fileExists(engine::applyNameCase(data)) ? data : std::string();
    }

    void hold(const std::string& table) {
        // While opening and locking, a failure that allows a default answers an empty Value and
        // the engine goes on. Any other failure becomes NotATable, so a file that does not open as
        // a table is stored unlocked instead of abandoning the save. The previous handler is put
        // back on every path out.
        FailureHandler previous = setFailureHandler([](const Failure& f) -> Value {
            if (f.canDefault) return Value();
            throw NotATable();
        });
        // Brings back the work area that was current before DBOPEN made a new one.
        KeepWorkArea keep;
        try {
            // Opened shared and read-only under a fresh alias, so it cannot clash with an alias
            // the program already has open.
            DBOPEN(true, table, GETNEWALIAS(), true, true);
            area_ = WorkAreas::currentNumber();
            // Whole-table lock; DBLOCK waits until it is obtained.
            DBLOCK(false);
        } catch (const NotATable&) {
            setFailureHandler(std::move(previous));
            if (area_ != 0) closeWorkArea(area_);
            area_ = 0;
            return;
        } catch (...) {
            setFailureHandler(std::move(previous));
            throw;
        }
        setFailureHandler(std::move(previous));
    }

    std::string held_;
    int area_ = 0;
};

}  // namespace

// readlink does not terminate the text, so the returned length builds the string. Falls back to
// "velt" when the link cannot be read.
std::string runningProgramPath() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("velt");
}

// The date's text is used with its '/' separators removed.
std::string defaultArchiveName(const std::string& programPath, const Date& day) {
    std::string date = day.toString();
    std::string digits;
    for (char c : date)
        if (c != '/') digits += c;
    return "Salvataggio archivi " + CFILENOEXT(programPath) + " del " + digits + ".zip";
}

// Answers the previous callable so a caller can put it back later.
UsersIndexRebuild setUsersIndexRebuild(UsersIndexRebuild rebuild) {
    UsersIndexRebuild old = std::move(usersRebuild());
    usersRebuild() = std::move(rebuild);
    return old;
}

bool SALVA(const std::vector<std::string>& aExtra) {
    // Every file matching "*.DB?" plus the extra ones given; a file named twice is not merged.
    std::vector<std::string> files = WILDEXP({"*.DB?"});
    files.insert(files.end(), aExtra.begin(), aExtra.end());
    return SAVE(files);
}

bool SAVE(const std::vector<std::string>& aFiles) {
    FileRequest request;
    request.filter = kZipFilter;
    request.title = "Salvataggio dati";
    // The suggested archive name sits in the current folder.
    request.defaultName = startFolder() + defaultArchiveName(runningProgramPath(), Date::today());
    request.save = true;
    std::optional<std::string> chosen = prompt().chooseFile(request);
    if (!chosen) return false;
    std::string archive = withZipExtension(*chosen);

    POPMSG(std::string("Compressione in corso..."));
    bool ok;
    {
        KeepWorkArea keep;
        TableHold hold;
        ZipHooks hooks;
        hooks.beforeFile = [&](const std::string& file) { hold.before(file); };
        // Releases the last table's lock once the archive is complete.
        hooks.finish = [&] { hold.release(); };
        ok = ZIP(archive, aFiles, hooks);
    }
    POPMSG();
    if (ok) POPMSG(std::string("Salvataggio completato."), msg::kInfo);
    return ok;
}

bool LOAD() {
    // Returns false without touching anything unless the user confirms.
    if (!POPMSG(std::string("Spegnere tutti i terminali.;;Continuo l'operazione?"), msg::kOkCancel)
             .logical())
        return false;
    FileRequest request;
    request.filter = kZipFilter;
    request.title = "Ripristina dati da";
    request.defaultName = startFolder();
    std::optional<std::string> chosen = prompt().chooseFile(request);
    if (!chosen) return false;
    std::string archive = withZipExtension(*chosen);

    POPMSG(std::string("Decompressione in corso..."));
    bool ok = UNZIP(archive);
    POPMSG();
    return ok;
}

bool RICARICA() {
    // Maintenance runs only after a successful load.
    if (!LOAD()) return false;
    MANUTENZIONE(false);
    if (usersRebuild() && fileExists(engine::tablePath("USERS"))) usersRebuild()();
    POPMSG(std::string("Ripristino completato."), msg::kInfo);
    return true;
}

}  // namespace velt
