// The two operations that rewrite a whole table, the pack of the maintenance and the conversion
// of a table's structure, stopped at every call that changes a file (write, truncate, flush,
// rename, creation, deletion): the process killed there, or the disk full or broken from there
// on. After each stop the next start (leftovers removed, structure check) must leave a folder
// that the check of `veltdb check` finds sound, holding exactly the live customers and notes of
// before: none lost, duplicated, brought back from the deleted or paired with another's note.
// Stopped before the new files are committed, the files must still be as they were.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/deferror.h"
#include "app/process.h"
#include "data/check.h"
#include "data/data_fixture.h"
#include "data/engine/faulty_calls.h"
#include "data/maintenance.h"
#include "data/temp_folder.h"
#include "data/upgrade.h"
#include "stopped_program_support.h"
#include "util/failure.h"
#include "util/marker.h"
#include "util/prompt.h"

namespace velt {
namespace {

using test::FaultyCalls;
using test::filesIn;
using test::isDiskMessage;
using test::longNote;
namespace fs = std::filesystem;

struct Customer {
    std::string code, name, note;
    bool deleted = false;
    bool operator==(const Customer& o) const {
        return code == o.code && name == o.name && note == o.note;
    }
};

std::ostream& operator<<(std::ostream& out, const Customer& c) {
    return out << c.code << " " << c.name << " (" << c.note.size() << " bytes of note)";
}

// Deleted rows between the live ones, each with a note of its own.
const std::vector<Customer>& customers() {
    static const std::vector<Customer> rows = {
        {"1", "Rossi Mario", longNote('r', 700)},
        {"2", "Neri Gino", longNote('n', 300), true},
        {"3", "Verdi Anna", "breve"},
        {"4", "Blu Ada", longNote('b', 900), true},
        {"5", "Bianchi Lia", longNote('i', 1500)},
    };
    return rows;
}

std::vector<Customer> liveCustomers() {
    std::vector<Customer> out;
    for (const auto& c : customers())
        if (!c.deleted) out.push_back(c);
    return out;
}

std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : test::trimRight(text.substr(first));
}

// The visible customers in physical order.
std::vector<Customer> readCustomers() {
    DBOPEN(true, "CLIENTI");
    engine::WorkArea& area = engine::WorkAreas::current();
    std::vector<Customer> out;
    for (area.goTop(); !area.eof(); area.skip(1))
        out.push_back({trimmed(area.get("CODICE").text()), trimmed(area.get("CLIENTE").text()),
                       area.get("NOTE").text()});
    DBCLOSE();
    return out;
}

void writeCustomers(bool withIndexes) {
    DBOPEN(true, "CLIENTI");
    if (withIndexes) {
        ORDADD("CLIENTI");
        ORDADD("CLIENTI2");
    }
    engine::WorkArea& area = engine::WorkAreas::current();
    for (const auto& c : customers()) {
        DBAPP();
        area.put("CODICE", Value(std::string(10 - c.code.size(), ' ') + c.code));
        area.put("CLIENTE", Value(c.name));
        area.put("NOTE", Value(c.note));
        if (c.deleted) area.markDeleted();
        area.flush();
    }
    DBCLOSE();
}

void buildIndexes(const std::string& table) {
    DBOPEN(false, table, {}, false);
    for (const auto& name : findTable(table)->indexes) {
        const CatalogueIndex* index = findIndex(name);
        ORDCONDSET(kIndexCondition, notDeleted());
        ORDBUILD(index->name, {}, index->keyText, catalogueKey(*index));
    }
    DBCLOSE();
}

std::vector<FieldSpec> storedBeforeConversion() {
    std::vector<FieldSpec> fields = findTable("CLIENTI")->fields;
    for (auto& f : fields)
        if (f.name == "CLIENTE") f.width = 30;
    return fields;
}

enum class Kind { Pack, ConvertByRename, ConvertByCopy };

void run(Kind kind) {
    if (kind == Kind::Pack) {
        KeepWorkArea keep;
        engine::WorkAreas::select(0);
        const int area = engine::WorkAreas::currentNumber();
        maintainTable(*findTable("CLIENTI"));
        closeWorkArea(area);
    } else {
        const CatalogueTable& table = *findTable("CLIENTI");
        MODITAB(table.name, table.fields, table.indexes);
    }
}

// The files of the table the operation rewrites.
const std::vector<std::string> kTableFiles = {"CLIENTI.DBF", "CLIENTI.DBT", "CLIENTI.NTX",
                                              "CLIENTI2.NTX"};

std::set<std::string> catalogueFiles() {
    std::set<std::string> names;
    for (const auto& t : catalogue()) {
        names.insert(t.name + ".DBF");
        if (t.hasMemo()) names.insert(t.name + ".DBT");
        for (const auto& i : t.indexes) names.insert(i + ".NTX");
    }
    return names;
}

enum class Stop { Kill, DiskFull, BrokenDisk };

struct Case {
    Kind kind;
    Stop stop;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    const char* kinds[] = {"Pack", "ConversionByRename", "ConversionByCopy"};
    const char* stops[] = {"Killed", "DiskFull", "BrokenDisk"};
    return std::string(kinds[static_cast<int>(info.param.kind)]) +
           stops[static_cast<int>(info.param.stop)];
}

// Flushes reach no disk: a killed process loses nothing that was written, so the stops need
// not wait for the disk, and hundreds of them run in seconds.
class NoFlush : public engine::SystemCalls {
  public:
    NoFlush() : previous_(engine::setSystemCalls(this)) {}
    ~NoFlush() override { engine::setSystemCalls(previous_); }
    NoFlush(const NoFlush&) = delete;
    NoFlush& operator=(const NoFlush&) = delete;
    int fsync(int) override { return 0; }

  private:
    engine::SystemCalls* previous_;
};

class StoppedRewrite : public ::testing::TestWithParam<Case> {
  protected:
    test::ProgramFailureHandling handling_;
    void SetUp() override {
        previousMarker_ = setSharedMarkerPath(marker_.path() + "/NET");
        if (GetParam().kind == Kind::ConvertByCopy) test::writeFile(marker_.path() + "/NET", "");
    }
    void TearDown() override { setSharedMarkerPath(previousMarker_); }

    // The folder every stop starts from: all tables and indexes, CLIENTI with live and deleted
    // customers (before a conversion, CLIENTI in an older structure).
    std::string pristine(Kind kind) {
        const bool converting = kind != Kind::Pack;
        if (!pristine_) {
            pristine_ = std::make_unique<test::TempFolder>();
            ScriptedPrompt quiet;
            ScopedPrompt use(quiet);
            AGGIORNADATABASE();
            if (converting) DBGEN("CLIENTI", storedBeforeConversion());
            writeCustomers(!converting);
            if (converting) buildIndexes("CLIENTI");
        }
        return pristine_->path();
    }

    static void copyFolder(const std::string& from, const std::string& to) {
        for (const auto& entry : fs::directory_iterator(from))
            fs::copy_file(entry.path(), fs::path(to) / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
    }

    // Whether the table's files are byte for byte those of the pristine folder.
    bool asTheyWere(const std::string& folder) {
        for (const auto& name : kTableFiles)
            if (test::readFile(folder + "/" + name) !=
                test::readFile(pristine_->path() + "/" + name))
                return false;
        return !fs::exists(folder + "/CLIENTI.JNL");
    }

    // The next start: leftovers of the stopped process, then the structure check.
    static void nextStart(const std::string& folder) {
        ScriptedPrompt p;
        ScopedPrompt use(p);
        removeLeftoverFiles(folder);
        EXPECT_TRUE(AGGIORNADATABASE());
        EXPECT_EQ(p.messages(), std::vector<std::string>{});
        EXPECT_EQ(checkDataFolder(folder), std::vector<std::string>{});
        EXPECT_EQ(filesIn(folder), catalogueFiles()) << "no journal or new file is left";
        EXPECT_EQ(readCustomers(), liveCustomers());
    }

    NoFlush noFlush_;

  private:
    std::string previousMarker_;
    test::TempFolder marker_;
    std::unique_ptr<test::TempFolder> pristine_;
};

TEST_P(StoppedRewrite, NextStartFindsEveryLiveRowWithItsNoteAndASoundFolder) {
    const Case c = GetParam();
    const std::string start = pristine(c.kind);

    // One run without faults: the calls to stop at, and the one that commits the new files.
    int points = 0, commitPoint = 0;
    std::vector<std::string> log;
    {
        test::TempFolder dir;
        copyFolder(start, dir.path());
        ScriptedPrompt p;
        ScopedPrompt use(p);
        FaultyCalls counting;
        counting.logging = true;
        run(c.kind);
        points = counting.calls;
        log = counting.log;
        ASSERT_EQ(p.messages(), std::vector<std::string>{});
        nextStart(dir.path());
    }
    const std::string journal = "CLIENTI.JNL";
    for (int i = 0; i < points && !commitPoint; ++i) {
        const std::string& call = log[static_cast<std::size_t>(i)];
        if (call.rfind("rename ", 0) == 0 && call.size() > journal.size() &&
            call.compare(call.size() - journal.size(), journal.size(), journal) == 0)
            commitPoint = i + 1;
    }
    ASSERT_GT(commitPoint, 1);

    for (int point = 1; point <= points; ++point) {
        const std::string& call = log[static_cast<std::size_t>(point - 1)];
        SCOPED_TRACE("stopped at call " + std::to_string(point) + " of " + std::to_string(points) +
                     ": " + call);
        test::TempFolder dir;
        copyFolder(start, dir.path());
        if (c.stop == Stop::Kill) {
            test::Station child([&](int, int) {
                FaultyCalls faults;
                faults.failAt = point;
                faults.kill = true;
                run(c.kind);
            });
            int status = child.finish();
            ASSERT_EQ(status, 99) << "the child was not killed";
        } else {
            const int error = c.stop == Stop::DiskFull ? ENOSPC : EIO;
            ScriptedPrompt p;
            ScopedPrompt use(p);
            {
                FaultyCalls faults;
                faults.failAt = point;
                faults.error = error;
                try {
                    run(c.kind);
                } catch (const Abandon&) {
                }
                try {
                    CLOSEALL();
                } catch (const Abandon&) {
                }
            }
            // Only the deletion of a file no longer needed may fail without a word.
            const bool leftover =
                call.rfind("remove ", 0) == 0 && (call.find('\x7F') != std::string::npos ||
                                                  call.find("TEMPDBF_") != std::string::npos);
            if (!leftover) {
                ASSERT_FALSE(p.messages().empty());
                EXPECT_TRUE(isDiskMessage(p.messages().front(), error)) << p.messages().front();
            }
        }
        if (point < commitPoint) {
            EXPECT_TRUE(asTheyWere(dir.path()));
        }
        nextStart(dir.path());
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppedRewrite,
                         ::testing::Values(Case{Kind::Pack, Stop::Kill},
                                           Case{Kind::Pack, Stop::DiskFull},
                                           Case{Kind::Pack, Stop::BrokenDisk},
                                           Case{Kind::ConvertByRename, Stop::Kill},
                                           Case{Kind::ConvertByRename, Stop::DiskFull},
                                           Case{Kind::ConvertByRename, Stop::BrokenDisk},
                                           Case{Kind::ConvertByCopy, Stop::Kill},
                                           Case{Kind::ConvertByCopy, Stop::DiskFull},
                                           Case{Kind::ConvertByCopy, Stop::BrokenDisk}),
                         caseName);

}  // namespace
}  // namespace velt
