/*
 * Tests the start-up clean-up and set-up of the process: deleting files marked with kMark from the
 * data folder, emptying and removing marked folders in the temporary folder while sparing one
 * still held by a running process, finishing or sparing the new files of a file switch, choosing
 * the temporary folder from the environment, and initProcess, which runs the clean-up, resets the
 * engine settings and the user and installs the failure handler and hooks. Tests that need a
 * second process fork one, and each test restores the environment and working directory it
 * changed.
 */
#include "app/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "data/access.h"
#include "data/backup.h"
#include "data/catalogue.h"
#include "data/engine/file_switch.h"
#include "data/engine/settings.h"
#include "users/users.h"
#include "util/current_user.h"
#include "util/failure.h"
#include "util/process_temp.h"
#include "util/prompt.h"

namespace velt {
namespace {
namespace fs = std::filesystem;

class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("velt-process-" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    // Owner permissions are added back to the folder and everything in it first, because the tests
    // make files and folders read-only and remove_all cannot delete inside a folder without write
    // permission.
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto& e : fs::recursive_directory_iterator(path_, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void touch(const fs::path& p) {
    std::ofstream(p) << "x";
}

// Only names whose first byte is kMark count as leftovers; a name holding it further in is kept.
const std::string kMark = "\x7F";

// In the data folder only plain files beginning with kMark go, read-only ones included; a file
// with kMark later in its name and a marked folder stay.
TEST(Leftovers, FilesOfTheCurrentFolderBeginningWith7FAreDeleted) {
    TempDir dir;
    touch(dir.path() / (kMark + "123.NTX"));
    touch(dir.path() / (kMark + "1.WMF"));
    fs::permissions(dir.path() / (kMark + "1.WMF"), fs::perms::owner_read);  // read-only too
    touch(dir.path() / "CLIENTI.DBF");
    touch(dir.path() / ("A" + kMark + ".NTX"));
    fs::create_directory(dir.path() / (kMark + "folder"));
    removeLeftoverFiles(dir.path());
    EXPECT_FALSE(fs::exists(dir.path() / (kMark + "123.NTX")));
    EXPECT_FALSE(fs::exists(dir.path() / (kMark + "1.WMF")));
    EXPECT_TRUE(fs::exists(dir.path() / "CLIENTI.DBF"));
    EXPECT_TRUE(fs::exists(dir.path() / ("A" + kMark + ".NTX")));
    EXPECT_TRUE(fs::exists(dir.path() / (kMark + "folder"))) << "folders here are not touched";
}

// In the temporary folder the roles swap: marked folders are emptied, hidden and read-only files
// included, and removed, while a marked plain file and unmarked folders stay.
TEST(Leftovers, TempFoldersAreEmptiedAndRemovedPlainFilesStay) {
    TempDir temp;
    fs::path work = temp.path() / (kMark + "MARIO");
    fs::create_directory(work);
    touch(work / "a.txt");
    touch(work / ".hidden");
    touch(work / "ro.txt");
    fs::permissions(work / "ro.txt", fs::perms::owner_read);
    touch(temp.path() / (kMark + "plain"));
    fs::create_directory(temp.path() / "other");
    touch(temp.path() / "other" / "keep.txt");
    removeLeftoverFolders(temp.path());
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(fs::exists(temp.path() / (kMark + "plain")));
    EXPECT_TRUE(fs::exists(temp.path() / "other" / "keep.txt"));
}

// Entries are expected to go in name order, and the clean-up of a folder stops at the first
// failure: a.txt goes, the non-empty b-sub stops it, and c.txt stays.
TEST(Leftovers, AFolderWithAnEntryThatCannotBeDeletedStays) {
    TempDir temp;
    // A non-empty subfolder cannot be deleted as a file; the clean-up stops at it.
    fs::path stuck = temp.path() / (kMark + "STUCK");
    fs::create_directories(stuck / "b-sub");
    touch(stuck / "b-sub" / "inner.txt");
    touch(stuck / "a.txt");
    touch(stuck / "c.txt");
    // A file in a folder without write permission cannot be deleted (for non-root users).
    fs::path locked = temp.path() / (kMark + "LOCKED");
    fs::create_directory(locked);
    touch(locked / "x.txt");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    fs::path clean = temp.path() / (kMark + "CLEAN");
    fs::create_directory(clean);
    touch(clean / "y.txt");

    removeLeftoverFolders(temp.path());

    EXPECT_TRUE(fs::exists(stuck / "b-sub" / "inner.txt"));
    EXPECT_FALSE(fs::exists(stuck / "a.txt")) << "files before the stuck entry go";
    EXPECT_TRUE(fs::exists(stuck / "c.txt")) << "the clean-up stops at the first failure";
    // Root can delete inside a folder without write permission, so the locked case is checked only
    // for other users.
    if (geteuid() != 0) {
        EXPECT_TRUE(fs::exists(locked / "x.txt"));
    }
    // A failure in one folder does not stop the others: the marked CLEAN folder is still removed.
    EXPECT_FALSE(fs::exists(clean)) << "other leftovers are still removed";
}

TEST(Leftovers, TheTempFolderOfARunningCopyStays) {
    TempDir temp;
    // The returned path is used by plain concatenation, so it must end with a separator.
    const std::string live = processTempFolder(temp.path().string());
    touch(live + "VIEW1.NTX");
    fs::path leftover = temp.path() / (kMark + "VELTold");
    fs::create_directory(leftover);
    touch(leftover / "VIEW1.NTX");
    // The running copy is another process: the folder lock is held by this one.
    int status = -1;
    // The clean-up runs in a forked child, so this process's lock counts as another running
    // copy's; _exit keeps the child from running the parent's exit handlers and test teardown.
    pid_t child = ::fork();
    if (child == 0) {
        removeLeftoverFolders(temp.path());
        ::_exit(0);
    }
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(fs::exists(live + "VIEW1.NTX"));
    EXPECT_FALSE(fs::exists(leftover));
    // This process's own folder, spared by the child, is removed here.
    removeProcessTempFolders();
    EXPECT_FALSE(fs::exists(live));
}

// The child builds a CopyOver switch of the table, which leaves a new file named with kMark, the
// child's pid and the table name; while the child waits on the pipe its switch is open, so the
// parent's clean-up must leave that file alone.
TEST(Leftovers, NewFilesOfASwitchAreUsedOrLeftToTheStationBuildingThem) {
    TempDir dir;
    const std::string table = (dir.path() / "CLIENTI.DBF").string();
    touch(table);
    // A switch another station is building: its new file is in use, so it stays.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    pid_t child = ::fork();
    if (child == 0) {
        engine::FileSwitch change(table, engine::FileSwitch::Mode::CopyOver);
        change.newFile(table).writeAt(0, "new", 3);
        char c = 'b';
        // The child tells the parent the new file is written, then blocks until the parent has run
        // the clean-up; a failed pipe write or read ends the child with status 1.
        if (::write(toParent[1], &c, 1) != 1 || ::read(toChild[0], &c, 1) != 1) ::_exit(1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    // For a child with pid 4321 the file is kMark followed by 4321_CLIENTI.DBF.
    const fs::path building = dir.path() / (kMark + std::to_string(child) + "_CLIENTI.DBF");
    ASSERT_TRUE(fs::exists(building));
    removeLeftoverFiles(dir.path());
    EXPECT_TRUE(fs::exists(building));
    ASSERT_EQ(::write(toChild[1], &c, 1), 1);
    int status = -1;
    ::waitpid(child, &status, 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);

    // A switch committed by a station that stopped: its new file is put in place first.
    const std::string newTable = (dir.path() / (kMark + "1_CLIENTI.DBF")).string();
    std::ofstream(newTable) << "packed";
    const std::string journal = engine::FileSwitch::journalPath(table);
    struct stat st {};
    ASSERT_EQ(::stat(newTable.c_str(), &st), 0);
    std::ofstream(journal) << "VELT FILE SWITCH 1\nC\t" << kMark << "1_CLIENTI.DBF\tCLIENTI.DBF\t"
                           << st.st_dev << "\t" << st.st_ino << "\t" << st.st_size << "\t"
                           << st.st_mtim.tv_sec << "\t" << st.st_mtim.tv_nsec << "\nEND\n";
    // This clean-up puts the new file's contents in place of the table, deletes the journal and
    // the new file, and also removes the forked child's new file now that the child has exited.
    removeLeftoverFiles(dir.path());
    std::ifstream in(table);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "packed");
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_FALSE(fs::exists(newTable));
    EXPECT_FALSE(fs::exists(building)) << "no longer in use";
}

// A missing folder is not an error for either clean-up.
TEST(Leftovers, MissingFoldersAreSilent) {
    EXPECT_NO_THROW(removeLeftoverFiles("/nonexistent/velt/folder"));
    EXPECT_NO_THROW(removeLeftoverFolders("/nonexistent/velt/folder"));
}

// TEMP wins over TMPDIR, and /tmp is used when neither is set; the caller's values are put back at
// the end.
TEST(Process, TempFolderComesFromTempThenTmpdir) {
    std::string savedTemp = getenv("TEMP") ? getenv("TEMP") : "";
    std::string savedTmpdir = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TEMP", "/var/one", 1);
    setenv("TMPDIR", "/var/two", 1);
    EXPECT_EQ(tempFolder(), fs::path("/var/one"));
    unsetenv("TEMP");
    EXPECT_EQ(tempFolder(), fs::path("/var/two"));
    unsetenv("TMPDIR");
    EXPECT_EQ(tempFolder(), fs::path("/tmp"));
    if (!savedTemp.empty()) setenv("TEMP", savedTemp.c_str(), 1);
    if (!savedTmpdir.empty()) setenv("TMPDIR", savedTmpdir.c_str(), 1);
}

// initProcess runs with a data folder made current and a temporary folder given through TEMP,
// after the user and the engine settings are set to other values, so each reset shows.
TEST(Process, InitialisationCleansUpSetsTheUserStateAndInstallsTheHandler) {
    TempDir data, temp;
    const fs::path previous = fs::current_path();
    std::string savedTemp = getenv("TEMP") ? getenv("TEMP") : "";
    setenv("TEMP", temp.path().c_str(), 1);
    fs::current_path(data.path());
    touch(data.path() / (kMark + "42.NTX"));
    fs::path stuck = temp.path() / (kMark + "ROSSI");
    fs::create_directories(stuck / "sub");
    touch(stuck / "sub" / "keep.txt");
    currentUser().ACS_USER = "ROSSI";
    currentUser().ACS_LEVEL = 5;
    engine::settings().lockScheme = 0;
    engine::settings().memoExtension = ".FPT";
    engine::settings().deletedHidden = false;

    initProcess();

    EXPECT_EQ(engine::settings().lockScheme, 4);
    EXPECT_EQ(engine::settings().memoExtension, ".DBT");
    EXPECT_TRUE(engine::settings().deletedHidden);
    EXPECT_TRUE(engine::settings().upperCaseNames);
    EXPECT_EQ(engine::settings().epoch, 1980);

    EXPECT_FALSE(fs::exists(data.path() / (kMark + "42.NTX")));
    // A marked temporary folder that cannot be cleared is left without any prompt, and initProcess
    // goes on.
    EXPECT_TRUE(fs::exists(stuck / "sub" / "keep.txt")) << "left in place, silently";
    EXPECT_EQ(currentUser().ACS_USER, "USER");
    EXPECT_EQ(currentUser().ACS_PASSWD, "");
    EXPECT_EQ(currentUser().ACS_LEVEL, 1);
    EXPECT_EQ(currentUser().ACS_TEMP, "");
    ScriptedPrompt prompt;
    ScopedPrompt scoped(prompt);
    // A zero-division failure reaches the installed handler, which answers 0 without showing
    // anything.
    Failure zero;
    zero.genCode = gen::kZeroDivision;
    EXPECT_EQ(raiseFailure(zero).num(), 0) << "the failure handler answers";
    EXPECT_TRUE(prompt.shown.empty());
    // A restore of the archives rebuilds the users index; a sign-in that cannot go on quits.
    UsersIndexRebuild rebuild = setUsersIndexRebuild(nullptr);
    ASSERT_TRUE(rebuild);
    DBGEN(usersTable().name, usersTable().fields);
    rebuild();
    EXPECT_TRUE(fs::exists(data.path() / "USERS.NTX"));
    // setProgramEnd likewise hands back the hook initProcess installed, which must be set.
    EXPECT_TRUE(setProgramEnd(nullptr));

    // The failure handler, working directory and TEMP are restored for the tests that follow.
    setFailureHandler(nullptr);
    fs::current_path(previous);
    if (savedTemp.empty())
        unsetenv("TEMP");
    else
        setenv("TEMP", savedTemp.c_str(), 1);
}

}  // namespace
}  // namespace velt
