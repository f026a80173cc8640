/*
 * Tests the per-process TEMP folder and the files made in it. Each test runs under a TempBase that
 * points TEMP at a fresh folder and puts the old value back afterwards. The tests check the
 * folder's place, name mark and 0700 mode, that one folder serves the whole process, that it is
 * removed on request and counts as in use only while its process lives, and that createTempFile
 * makes only new 0600 files, refusing links, existing names and bad names. A missing base folder
 * must raise a creation failure.
 */
#include "util/process_temp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "util/failure.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

// A fresh folder that stands for TEMP for the lifetime of the object.
class TempBase {
  public:
    TempBase() {
        std::string pattern = (fs::temp_directory_path() / "velt-temp-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and makes the folder, so the pattern has to be a
        // writable buffer.
        path_ = ::mkdtemp(pattern.data());
        const char* old = std::getenv("TEMP");
        if (old) previous_ = old;
        ::setenv("TEMP", path_.c_str(), 1);
    }
    ~TempBase() {
        // Process folders are removed first, while TEMP still names this test's base. Then the
        // whole base goes, with errors swallowed by the error_code.
        removeProcessTempFolders();
        if (previous_)
            ::setenv("TEMP", previous_->c_str(), 1);
        else
            ::unsetenv("TEMP");
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::optional<std::string> previous_;
};

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProcessTemp, OwnFolderUnderTempPrivateAndMarked) {
    TempBase temp;
    const std::string folder = processTempFolder();
    ASSERT_EQ(folder.back(), '/');
    // The folder comes back with a trailing slash, which is cut so parent_path and filename see
    // the folder itself.
    fs::path p(folder.substr(0, folder.size() - 1));
    EXPECT_EQ(p.parent_path().string(), temp.path());
    EXPECT_EQ(p.filename().string().substr(0, 5), "\x7FVELT");
    struct stat st {};
    // lstat, not stat, so a link standing in the folder's place would not pass as a directory.
    ASSERT_EQ(::lstat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Owner read, write and search only, and no setuid, setgid or sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(processTempFolder(), folder) << "one folder for the whole process";
    EXPECT_TRUE(tempFolderInUse(p.string()));

    removeProcessTempFolders();
    EXPECT_FALSE(fs::exists(p));
}

TEST(ProcessTemp, LeftoverIsNotInUseLiveFolderOfAnotherProcessIs) {
    TempBase temp;
    fs::path leftover = fs::path(temp.path()) / "\x7FVELTdead01";
    fs::create_directory(leftover);
    // A marked folder that no live process made is a leftover and does not count as in use.
    EXPECT_FALSE(tempFolderInUse(leftover.string()));

    // One pipe carries the child's folder name to the parent. The other keeps the child alive
    // until the parent has checked that folder.
    int toParent[2], release[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t child = ::fork();
    if (child == 0) {
        std::string mine = processTempFolder();
        if (::write(toParent[1], mine.data(), mine.size()) < 0) ::_exit(2);
        ::close(toParent[1]);
        char c;
        // Blocks until the parent writes the release byte.
        if (::read(release[0], &c, 1) < 0) ::_exit(3);
        removeProcessTempFolders();
        ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(release[0]);
    std::string childFolder(4096, '\0');
    ssize_t n = ::read(toParent[0], childFolder.data(), childFolder.size());
    ASSERT_GT(n, 0);
    childFolder.resize(static_cast<std::size_t>(n));
    const std::string mine = processTempFolder();
    EXPECT_NE(childFolder, mine) << "a forked child has a folder of its own";
    // The child is still blocked on the release pipe, so its folder must count as in use.
    EXPECT_TRUE(tempFolderInUse(childFolder));
    ASSERT_EQ(::write(release[1], "x", 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(childFolder)) << "the child removed its own";
    EXPECT_TRUE(fs::exists(mine)) << "and not the parent's";
    ::close(toParent[0]);
    ::close(release[1]);
}

TEST(ProcessTemp, FilesAreNewNeverThroughALink) {
    TempBase temp;
    std::string path;
    int fd = createTempFile("VIEW1.NTX", path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(path, processTempFolder() + "VIEW1.NTX");
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::close(fd);

    std::string again;
    // A second create under the same name fails with EEXIST instead of opening the existing file.
    EXPECT_EQ(createTempFile("VIEW1.NTX", again), -1);
    EXPECT_EQ(errno, EEXIST);

    // A link planted at a name: nothing is written through it.
    const std::string victim = temp.path() + "/victim.txt";
    { std::ofstream(victim) << "keep"; }
    // A link planted inside the process folder under the very name about to be created.
    fs::create_symlink(victim, processTempFolder() + "VIEW2.NTX");
    std::string planted;
    // Creation refuses the linked name, and the file the link points at keeps its text.
    EXPECT_EQ(createTempFile("VIEW2.NTX", planted), -1);
    EXPECT_EQ(readAll(victim), "keep");

    // Empty, slash-containing and dot names are each refused with EINVAL.
    for (const char* bad : {"", "a/b", "..", "."}) {
        std::string ignored;
        EXPECT_EQ(createTempFile(bad, ignored), -1) << bad;
        EXPECT_EQ(errno, EINVAL) << bad;
    }
}

TEST(ProcessTemp, MissingBaseIsACreationFailure) {
    try {
        // A base that does not exist must report kCreate, with the base as file name and a
        // file-not-found OS code.
        processTempFolder("/nonexistent/velt/base");
        ADD_FAILURE() << "no failure";
    } catch (const FailureError& e) {
        EXPECT_EQ(e.failure().genCode, gen::kCreate);
        EXPECT_EQ(e.failure().fileName, "/nonexistent/velt/base");
        EXPECT_EQ(e.failure().osCode, oscode::kFileNotFound);
    }
}

}  // namespace
}  // namespace velt
