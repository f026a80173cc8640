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
// A word of a PDF with its page (from 1) and its box in points from the page's top left.
struct PdfWord {
    int page = 0;
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    double height() const { return yMax - yMin; }
    double centreX() const { return (xMin + xMax) / 2; }
};
inline std::vector<PdfWord> pdfWords(const fs::path& pdf) {
    std::vector<PdfWord> words;
    const std::string boxes = shell("pdftotext -bbox '" + pdf.string() + "' - 2>/dev/null");
    int page = 0;
    size_t at = 0;
    auto number = [&](size_t from, size_t until, const char* name) {
        const size_t a = boxes.find(std::string(name) + "=\"", from);
        return a == std::string::npos || a > until
                   ? 0.0
                   : std::atof(boxes.c_str() + a + std::strlen(name) + 2);
    };
    while ((at = boxes.find('<', at)) != std::string::npos) {
        if (boxes.compare(at, 6, "<page ") == 0) {
            ++page;
        } else if (boxes.compare(at, 6, "<word ") == 0) {
            const size_t open = boxes.find('>', at), close = boxes.find("</word>", at);
            if (open == std::string::npos || close == std::string::npos) break;
            words.push_back({page, boxes.substr(open + 1, close - open - 1),
                             number(at, open, "xMin"), number(at, open, "yMin"),
                             number(at, open, "xMax"), number(at, open, "yMax")});
        }
        ++at;
    }
    return words;
}
// The height in points of the first word of a PDF that reads `word` (0 when there is none).
inline double pdfWordHeight(const fs::path& pdf, const std::string& word) {
    for (const PdfWord& w : pdfWords(pdf))
        if (w.text == word) return w.height();
    return 0;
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
