// A switch of three files (a table and a memo replaced, an index deleted), stopped at every call
// that changes a file: by a kill, a full disk or a broken one. Whatever the point, the next
// recovery leaves either every old file or every new one, never a mix.
#include "data/engine/file_switch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "data/engine/dbf_file.h"
#include "data/engine/engine_test_support.h"
#include "data/engine/faulty_calls.h"
#include "data/engine/lock_scheme.h"

namespace velt::engine {
namespace {

using testing::TempDir;
using velt::test::FaultyCalls;
namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;  // name -> contents

// The lengths differ both ways, so a copy-over cut partway leaves contents that match neither
// side, and A.NTX exists only on the old side.
const Files kOld = {
    {"A.DBF", "old table, longer than the new one"}, {"A.DBT", "old memo"}, {"A.NTX", "old index"}};
const Files kNew = {{"A.DBF", "new table"}, {"A.DBT", "new memo, longer than the old one"}};

// The files of the folder that the operator would see (not the 0x7F leftovers).
Files visible(const TempDir& dir) {
    Files out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        std::string name = e.path().filename();
        // Names starting with 0x7F are skipped, and so is NEWMEMO: setUp leaves it beside the old
        // files, so kOld could never match while it was counted.
        if (name[0] != '\x7F' && name != "NEWMEMO") out[name] = testing::readFile(e.path());
    }
    return out;
}

// When stat fails, st stays zeroed, so a missing file gives inode 0.
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// Clears the folder, including whatever a stopped switch left behind, then writes the old files
// and the new memo under the name the switch adopts it from.
void setUp(const TempDir& dir) {
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    for (const auto& [name, bytes] : kOld) testing::writeFile(dir.file(name), bytes);
    testing::writeFile(dir.file("NEWMEMO"), kNew.at("A.DBT"));
}

// The switch: the new table built through the switch, the new memo built by the caller.
void switchFiles(const TempDir& dir, FileSwitch::Mode mode) {
    // The steps are queued in this order and only commit carries them out, so each stop point
    // below falls somewhere inside this one call sequence.
    FileSwitch change(dir.file("A.DBF"), mode);
    const std::string& table = kNew.at("A.DBF");
    change.newFile(dir.file("A.DBF")).writeAt(0, table.data(), table.size());
    change.adopt(dir.file("NEWMEMO"), dir.file("A.DBT"));
    change.remove(dir.file("A.NTX"));
    change.commit();
}

const char* nameOf(FileSwitch::Mode mode) {
    return mode == FileSwitch::Mode::Rename ? "rename" : "copy";
}

TEST(FileSwitch, CompletedSwitchLeavesOnlyTheNewFiles) {
    TempDir dir;
    for (auto mode : {FileSwitch::Mode::Rename, FileSwitch::Mode::CopyOver}) {
        SCOPED_TRACE(nameOf(mode));
        setUp(dir);
        const ino_t table = inodeOf(dir.file("A.DBF"));
        switchFiles(dir, mode);
        EXPECT_EQ(visible(dir), kNew);
        EXPECT_FALSE(fs::exists(dir.file("NEWMEMO")));
        // Exactly two entries: no journal, no 0x7F leftover and no NEWMEMO may remain.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
            << "only the new files are left";
        // Copied over, the table keeps its inode; renamed, it is the new file.
        EXPECT_EQ(inodeOf(dir.file("A.DBF")) == table, mode == FileSwitch::Mode::CopyOver);
        // A finished switch leaves nothing for recovery to do.
        EXPECT_EQ(recoverSwitch(dir.file("A.DBF")), Recovery::None);
    }
}

TEST(FileSwitch, StoppedAtAnyCallTheNextRecoveryLeavesAllOldOrAllNew) {
    TempDir dir;
    for (auto mode : {FileSwitch::Mode::Rename, FileSwitch::Mode::CopyOver}) {
        setUp(dir);
        int points = 0;
        {
            // With failAt at 0 nothing fails; the run only counts the calls that change files, and
            // leaving the scope reinstalls the previous calls before the faulty runs.
            FaultyCalls counting;
            switchFiles(dir, mode);
            points = counting.calls;
        }
        // A floor on the count, so the loop below covers more than a handful of stop points.
        ASSERT_GT(points, 8);
        for (const char* stop : {"kill", "ENOSPC", "EIO"}) {
            bool sawOld = false, sawNew = false;
            for (int point = 1; point <= points; ++point) {
                SCOPED_TRACE(std::string(nameOf(mode)) + ", " + stop + " at call " +
                             std::to_string(point) + " of " + std::to_string(points));
                setUp(dir);
                const ino_t table = inodeOf(dir.file("A.DBF"));
                if (std::string(stop) == "kill") {
                    // A kill has to happen in a forked child: SIGKILL goes to the process that
                    // calls it, and waitChild reports it as 128 plus the signal.
                    int code = testing::runChild([&] {
                        FaultyCalls faults;
                        faults.failAt = point;
                        faults.kill = true;
                        switchFiles(dir, mode);
                        return 0;
                    });
                    ASSERT_EQ(code, 128 + SIGKILL);
                } else {
                    // sticky stays on, so every counted call after the chosen one fails too, as on
                    // a full disk.
                    FaultyCalls faults;
                    faults.failAt = point;
                    faults.error = std::string(stop) == "EIO" ? EIO : ENOSPC;
                    auto failure = testing::failureOf([&] { switchFiles(dir, mode); });
                    if (failure) {
                        // Any failure that is reported must name an OS error and the file it hit.
                        EXPECT_NE(failure->osCode, 0);
                        EXPECT_FALSE(failure->fileName.empty());
                    } else {
                        // Only the deletion of a copied new file may fail unreported: the
                        // switch was complete.
                        EXPECT_EQ(visible(dir), kNew);
                    }
                }
                // Busy would mean a journal locked by a running switch; a killed or failed switch
                // holds none, so recovery must finish or undo it here.
                Recovery recovery = recoverSwitch(dir.file("A.DBF"));
                EXPECT_NE(recovery, Recovery::Busy);
                Files now = visible(dir);
                // The only outcomes allowed are the whole old set or the whole new set; all-old
                // means the stop came before anything was switched, so recovery had nothing to do.
                if (now == kOld) {
                    sawOld = true;
                    EXPECT_EQ(recovery, Recovery::None) << "nothing was switched";
                } else {
                    sawNew = true;
                    EXPECT_EQ(now, kNew);
                }
                // Copied over, the table keeps its inode whichever side recovery lands on.
                if (mode == FileSwitch::Mode::CopyOver) {
                    EXPECT_EQ(inodeOf(dir.file("A.DBF")), table);
                }
                // A second recovery must find nothing, so the first one left no journal behind.
                EXPECT_EQ(recoverSwitch(dir.file("A.DBF")), Recovery::None);
            }
            // Each kind of stop must land on both sides of the commit point, or the loop has not
            // tested both outcomes.
            EXPECT_TRUE(sawOld && sawNew) << stop << ": both sides of the commit point were hit";
        }
    }
}

TEST(FileSwitch, JournalHeldByARunningSwitchIsLeftAndItsTableReportedInUse) {
    TempDir dir;
    setUp(dir);
    DbfFile::create(dir.file("T.DBF"), {{"NAME", 'C', 8, 0}});
    const std::string journal = FileSwitch::journalPath(dir.file("T.DBF"));
    // A hand-written journal whose one step deletes A.NTX.
    testing::writeFile(journal, "VELT FILE SWITCH 1\nD\t-\tA.NTX\nEND\n");
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    // The child locks the journal's share range, tells the parent through toParent, then blocks
    // reading toChild until the parent has made its checks.
    pid_t child = testing::startChild([&] {
        OsFile held;
        if (held.open(journal, OsFile::Access::ReadWrite) != 0) return 1;
        if (!held.lock(lockscheme::kShareOffset, lockscheme::kShareLength, true)) return 2;
        char c = 'h';
        if (::write(toParent[1], &c, 1) != 1 || ::read(toChild[0], &c, 1) != 1) return 3;
        return 0;
    });
    char c = 0;
    // Waits until the child holds the lock, so the checks below never race it.
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);

    EXPECT_EQ(recoverSwitch(dir.file("T.DBF")), Recovery::Busy);
    // The folder scan counts the held journal and leaves it alone.
    EXPECT_EQ(recoverSwitches(dir.path()), 1);
    DbfFile table;
    auto failure = testing::failureOf([&] { table.open(dir.file("T.DBF"), true, false); });
    ASSERT_TRUE(failure.has_value());
    // Opening the table is refused as in use, and the step in the journal has not been carried
    // out.
    EXPECT_EQ(failure->osCode, oscode::kSharingViolation);
    EXPECT_TRUE(fs::exists(dir.file("A.NTX")));

    // Once the process holding it is gone, the open finishes the switch.
    ASSERT_EQ(::write(toChild[1], &c, 1), 1);
    EXPECT_EQ(testing::waitChild(child), 0);
    EXPECT_EQ(table.open(dir.file("T.DBF"), true, false), DbfFile::OpenResult::Ok);
    // The open carried out the delete step and then removed the journal.
    EXPECT_FALSE(fs::exists(dir.file("A.NTX")));
    EXPECT_FALSE(fs::exists(journal));
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

TEST(FileSwitch, JournalThatCannotBeCarriedOutKeepsItsTableClosed) {
    struct Case {
        const char* name;
        std::string journal;
    };
    // A journal without its END line, a step letter the journal does not know, a name reaching
    // outside the folder, and a copy whose source file does not exist.
    const Case cases[] = {
        {"cut short", "VELT FILE SWITCH 1\nD\t-\tA.NTX\n"},
        {"unknown step", "VELT FILE SWITCH 1\nX\t-\tA.NTX\nEND\n"},
        {"name outside its folder", "VELT FILE SWITCH 1\nD\t-\t../A.NTX\nEND\n"},
        {"copy whose new file is gone", "VELT FILE SWITCH 1\nC\tGONE\tA.DBT\t1\t2\t3\t4\t5\nEND\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        setUp(dir);
        DbfFile::create(dir.file("T.DBF"), {{"NAME", 'C', 8, 0}});
        const std::string journal = FileSwitch::journalPath(dir.file("T.DBF"));
        testing::writeFile(journal, c.journal);
        DbfFile table;
        auto failure = testing::failureOf([&] { table.open(dir.file("T.DBF"), true, false); });
        ASSERT_TRUE(failure.has_value());
        // Each one fails as corruption that names the journal, and the table is not left open.
        EXPECT_EQ(failure->genCode, gen::kCorruption);
        EXPECT_EQ(failure->fileName, journal);
        EXPECT_FALSE(table.isOpen());
        // Nothing in the folder was changed: the old memo is still in place.
        EXPECT_EQ(visible(dir).at("A.DBT"), kOld.at("A.DBT"));
        EXPECT_TRUE(fs::exists(journal)) << "left for the operator";
        // The start passes over it silently.
        EXPECT_EQ(recoverSwitches(dir.path()), 1);
    }
}

}  // namespace
}  // namespace velt::engine
