// A bar-code reader in "Codice:", as the operator has it: a real X server (the one in DISPLAY,
// or a private Xvfb), the form shown by a child process on it, and `xdotool type` sending the
// 13 digits and Enter as key presses. Skipped when there is no X server or no xdotool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/config/settings.h"
#include "service_fixture.h"

namespace velt::test {
namespace {

bool onPath(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs a command and answers its first line of output.
std::string firstLine(const std::string& command) {
    std::string line;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, p)) line = buffer;
        ::pclose(p);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A private X server for the time of the test, when none is given.
class PrivateX {
  public:
    PrivateX() {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            display_ = d;
            return;
        }
        if (!onPath("Xvfb")) return;
        const int number = 150 + static_cast<int>(::getpid() % 80);
        const std::string name = ":" + std::to_string(number);
        pid_ = fork();
        if (pid_ == 0) {
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (waitFor([&] { return std::filesystem::exists(socket); }, std::chrono::seconds(10)))
            display_ = name;
    }
    ~PrivateX() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// The child: shows the form on the X server with "Codice:" focused and a type chosen, waits
// for the reader, then writes what the form shows.
TEST(BarcodeStation, ShowsTheForm) {
    const char* folder = std::getenv("VELT_BARCODE_FOLDER");
    if (!folder) GTEST_SKIP() << "run by BarcodeReader as a child process";
    ASSERT_EQ(::chdir(folder), 0);
    setFailureHandler([](const Failure& f) -> Value { throw FailureError(f); });
    app();
    ScriptedPrompt seam;
    ScopedPrompt use(seam);
    ConfigScope settings = LoadConfig();
    onDialog("Aggiungi", [](QDialog* entry) {
        choose(lists(entry)[kType], "LETTINO");
        QWidget* code = fields(entry)[kCode];
        code->activateWindow();
        code->setFocus();
        QApplication::processEvents();
        std::ofstream("ready") << "ready";
        QElapsedTimer waited;
        waited.start();
        while (shown(fields(entry)[kCustomer]).empty() && waited.elapsed() < 20000) {
            QTest::qWait(50);
        }
        auto f = fields(entry);
        std::ofstream("shown") << shown(f[kCustomer]) << '\n'
                               << shown(f[kBirth]) << '\n'
                               << shown(f[kPhototype]) << '\n'
                               << static_cast<QPlainTextEdit*>(f[kCustNotes])
                                      ->toPlainText()
                                      .toStdString()
                               << '\n'
                               << shown(f[kPrice]) << '\n'
                               << shown(f[kCode]) << '\n';
        click(entry, "&Annulla");
    });
    registers::RegisterTable table("PRESTAZI", {"PRESTAZI"});
    services::PRESTAZ(table, true);
}

TEST_F(ServiceTest, BarcodeReaderFillsTheCustomer) {
    if (!onPath("xdotool")) GTEST_SKIP() << "no xdotool";
    PrivateX x;
    if (x.display().empty()) GTEST_SKIP() << "no X server";
    engine::WorkAreas::closeAll();
    const pid_t child = fork();
    if (child == 0) {
        ::setenv("VELT_BARCODE_FOLDER", folder_.path().c_str(), 1);
        ::setenv("DISPLAY", x.display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The X keyboard library passes strndup names without an end byte, which the sanitizer's
        // strict string check would read past: the check stays on everywhere else.
        if (const char* asan = std::getenv("ASAN_OPTIONS")) {
            const std::string options = std::string(asan) + ":strict_string_checks=0";
            ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        }
        char self[] = "/proc/self/exe";
        char filter[] = "--gtest_filter=BarcodeStation.ShowsTheForm";
        char* argv[] = {self, filter, nullptr};
        ::execv(self, argv);
        _exit(127);
    }
    const bool ready = waitFor([&] { return std::filesystem::exists(folder_ / "ready"); },
                               std::chrono::seconds(20));
    EXPECT_TRUE(ready) << "the form did not open on " << x.display();
    if (ready) {
        const std::string env = "DISPLAY=" + x.display() + " ";
        const std::string window =
            firstLine(env + "xdotool search --sync --onlyvisible --name '^Aggiungi$'");
        std::system((env + "xdotool windowfocus --sync " + window + " 2>/dev/null").c_str());
        std::system((env + "xdotool type --delay 15 " + kRossiCode).c_str());
        std::system((env + "xdotool key Return").c_str());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(folder_ / "shown");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"ROSSI MARIO", "02/05/1980", "III",
                                               "Pelle chiara", "13,50", ""}));
}

}  // namespace
}  // namespace velt::test
