// Several stations on one data folder: each process previews its own pages, and a station that
// starts meanwhile removes none of them. The stations are this test program started again,
// running the hidden test below in the role given through the environment.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "../ui/ui_test_support.h"
#include "app/process.h"
#include "print/printer.h"
#include "print_test_support.h"

namespace velt::test {
namespace {

constexpr const char* kRole = "VELT_STATION_ROLE";
constexpr const char* kWord = "VELT_STATION_WORD";
constexpr const char* kSignals = "VELT_STATION_SIGNALS";

bool waitForFile(const fs::path& p, int seconds = 60) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (fs::exists(p)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

pid_t startStation(const std::string& role, const std::string& word, const fs::path& signalDir,
                   const fs::path& dataDir, const fs::path& temp) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv(kRole, role.c_str(), 1);
        setenv(kWord, word.c_str(), 1);
        setenv(kSignals, signalDir.c_str(), 1);
        setenv("TEMP", temp.c_str(), 1);
        if (chdir(dataDir.c_str()) != 0) _exit(90);
        execl("/proc/self/exe", "test_print", "--gtest_also_run_disabled_tests",
              "--gtest_filter=Station.DISABLED_Run", static_cast<char*>(nullptr));
        _exit(91);
    }
    return pid;
}

int exitCode(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A station: records three pages of its word for the preview, says it is ready, waits for the
// go, then checks its pages are all still there and saves them as a PDF for the test to read.
TEST(Station, DISABLED_Run) {
    const char* role = std::getenv(kRole);
    if (!role) GTEST_SKIP() << "run only as a station of the stations test";
    app();
    const std::string word = std::getenv(kWord);
    const fs::path flags = std::getenv(kSignals);
    initProcess();
    if (std::string(role) == "start") {
        std::ofstream(flags / (word + ".ready")) << "x";
        return;
    }
    ScriptedPrompt seam;
    ScopedPrompt use(seam);
    setPrinterChoice(kPdfPrinterName);
    TPrinter prn("Lista", true);
    for (int i = 1; i <= 3; ++i) {
        prn.StartPage();
        prn.Say(300, 300, word + " " + std::to_string(i));
        prn.EndPage();
    }
    std::ofstream(flags / (word + ".ready")) << "x";
    ASSERT_TRUE(waitForFile(flags / "go"));
    for (const auto& page : prn.aMeta) EXPECT_TRUE(fs::exists(page)) << page;
    EXPECT_TRUE(prn.SavePDF((flags / (word + ".pdf")).string(), true));
    prn.End();
    exitProcedure();
}

using StationsTest = PrintTest;

TEST_F(StationsTest, TwoStationsPreviewTheirOwnPagesAndAThirdStartingDeletesNone) {
    const fs::path data = file("dati"), temp = file("temp"), flags = file("flags");
    for (const auto& d : {data, temp, flags}) fs::create_directories(d);
    pid_t alfa = startStation("record", "ALFA", flags, data, temp);
    pid_t beta = startStation("record", "BETA", flags, data, temp);
    ASSERT_TRUE(waitForFile(flags / "ALFA.ready"));
    ASSERT_TRUE(waitForFile(flags / "BETA.ready"));
    EXPECT_TRUE(fs::is_empty(data)) << "no page file in the shared data folder";
    pid_t third = startStation("start", "TERZA", flags, data, temp);
    EXPECT_EQ(exitCode(third), 0);
    std::ofstream(flags / "go") << "x";
    EXPECT_EQ(exitCode(alfa), 0);
    EXPECT_EQ(exitCode(beta), 0);
    for (const auto& [own, other] : {std::pair{"ALFA", "BETA"}, std::pair{"BETA", "ALFA"}}) {
        SCOPED_TRACE(own);
        std::vector<std::string> pages = pdfPageTexts(flags / (std::string(own) + ".pdf"));
        ASSERT_EQ(pages.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NE(pages[i].find(std::string(own) + " " + std::to_string(i + 1)),
                      std::string::npos);
            EXPECT_EQ(pages[i].find(other), std::string::npos);
        }
    }
    EXPECT_TRUE(fs::is_empty(temp)) << "each station removed its own folder on the way out";
}

}  // namespace
}  // namespace velt::test
