// What the printing tests share: a TEMP of their own, the scripted prompt, the built-in PDF
// printer as the printer choice, a recorder in place of the external programs, and readers of
// PDF files through poppler-utils.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "print/external.h"
#include "print/printers.h"
#include "util/process_temp.h"
#include "util/prompt.h"

namespace velt::test {
namespace fs = std::filesystem;

// Records what would be started; answers `runAnswer` for programs run to their end.
class RecordedPrograms : public ExternalPrograms {
  public:
    struct Call {
        std::string program;
        std::vector<std::string> args;
        bool detached = false;
    };
    std::vector<Call> calls;
    int runAnswer = 0;
    bool startAnswer = true;
    bool startDetached(const std::string& p, const std::vector<std::string>& a) override {
        calls.push_back({p, a, true});
        return startAnswer;
    }
    int run(const std::string& p, const std::vector<std::string>& a) override {
        calls.push_back({p, a, false});
        return runAnswer;
    }
};

// The scripted prompt that also keeps every file request it was given.
class RecordingPrompt : public ScriptedPrompt {
  public:
    std::vector<FileRequest> fileRequests;
    std::optional<std::string> chooseFile(const FileRequest& request) override {
        fileRequests.push_back(request);
        return ScriptedPrompt::chooseFile(request);
    }
};

inline std::string shell(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
    return out;
}

// The text of a PDF, pages separated by form feeds, columns kept in place.
inline std::string pdfText(const fs::path& pdf) {
    return shell("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
}
inline int pdfPages(const fs::path& pdf) {
    std::string info = shell("pdfinfo '" + pdf.string() + "' 2>/dev/null");
    auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}
// The height in points of the first word of a PDF that reads `word` (0 when there is none).
inline double pdfWordHeight(const fs::path& pdf, const std::string& word) {
    std::string boxes = shell("pdftotext -bbox '" + pdf.string() + "' - 2>/dev/null");
    const std::string tail = ">" + word + "</word>";
    const size_t at = boxes.find(tail);
    if (at == std::string::npos) return 0;
    const size_t start = boxes.rfind("<word", at);
    auto attribute = [&](const char* name) {
        const size_t a = boxes.find(std::string(name) + "=\"", start);
        return a == std::string::npos || a > at
                   ? 0.0
                   : std::atof(boxes.c_str() + a + std::strlen(name) + 2);
    };
    return attribute("yMax") - attribute("yMin");
}
inline std::vector<std::string> pdfPageTexts(const fs::path& pdf) {
    std::vector<std::string> pages;
    std::string all = pdfText(pdf), page;
    for (char c : all) {
        if (c == '\f') {
            pages.push_back(page);
            page.clear();
        } else {
            page += c;
        }
    }
    return pages;
}

class PrintTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("velt-print-" + std::to_string(rd()));
        fs::create_directories(dir_);
        const char* old = std::getenv("TEMP");
        savedTemp_ = old ? old : "";
        setenv("TEMP", dir_.c_str(), 1);
        setPrinterChoice(kPdfPrinterName);
        use_ = std::make_unique<ScopedPrompt>(seam);
        setExternalPrograms(&programs);
    }
    void TearDown() override {
        setExternalPrograms(nullptr);
        use_.reset();
        removeProcessTempFolders();
        resetPrinterChoice();
        if (savedTemp_.empty())
            unsetenv("TEMP");
        else
            setenv("TEMP", savedTemp_.c_str(), 1);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path file(const std::string& name) const { return dir_ / name; }
    const fs::path& dir() const { return dir_; }

    RecordingPrompt seam;
    RecordedPrograms programs;

  private:
    fs::path dir_;
    std::string savedTemp_;
    std::unique_ptr<ScopedPrompt> use_;
};

}  // namespace velt::test
