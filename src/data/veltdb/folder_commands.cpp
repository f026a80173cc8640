/*
 * Runs veltdb's folder commands at a console. checkFolder runs the data check on a folder, prints
 * each finding, and returns 1 when there is any. maintainFolder enters the folder for its scope
 * and sends the maintenance's prompts through ConsolePrompt. It routes file failures through a
 * temporary handler, runs MANUTENZIONE, and puts the previous handler back on every path. It then
 * lists bad memo references, and its status is 0 only when the console showed no message and no
 * bad reference was found.
 */
#include "data/veltdb/folder_commands.h"

#include <unistd.h>

#include <optional>

#include "data/check.h"
#include "data/engine/settings.h"
#include "data/files.h"
#include "data/maintenance.h"
#include "util/cp1252.h"
#include "util/failure.h"
#include "util/messages.h"
#include "util/neterr.h"
#include "util/prompt.h"

namespace velt::veltdb {
namespace {

// The prompt seam of a console: wait texts become progress lines, messages error lines;
// questions are answered OK.
class ConsolePrompt : public PromptSeam {
  public:
    ConsolePrompt(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
    // Counted by showMessage; maintainFolder turns any message into exit status 1.
    int messages = 0;

    // Every message, question or not, is answered OK, so a question never stops the run.
    int showMessage(int, const std::string& text, const std::string&) override {
        ++messages;
        err_ << cp1252ToUtf8(oneLine(text)) << "\n";
        return button::kOk;
    }
    void beep(int, int) override {}
    void openWaitBox(const WaitBoxSpec& spec) override { line(spec.text); }
    void setWaitText(const std::string& text) override { line(text); }
    void setWaitProgress(int) override {}
    void setWaitPage(int) override {}
    void closeWaitBox() override {}
    void processEvents() override {}
    // No file is ever chosen and no line is ever typed; both calls return nullopt.
    std::optional<std::string> chooseFile(const FileRequest&) override { return std::nullopt; }
    std::optional<std::string> inputLine(const std::string&, const std::string&, const std::string&,
                                         const std::string&) override {
        return std::nullopt;
    }

  private:
    // Each CR LF becomes one space, so "A\r\nB" prints as "A B"; a lone LF is left as it is.
    static std::string oneLine(std::string text) {
        for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
        return text;
    }
    // Flushed at once so that each progress line shows while the maintenance is still working.
    void line(const std::string& text) {
        out_ << cp1252ToUtf8(oneLine(text)) << "\n" << std::flush;
    }

    std::ostream& out_;
    std::ostream& err_;
};

// The file failures the maintenance may meet, as the program's failure handler words them.
std::string failureMessage(const Failure& f) {
    // Checks the OS code first, then corruption, then a full disk. Anything else uses the
    // failure's description, or "errore" with the general code when the description is empty,
    // followed by the file name if there is one: genCode 7 with no description and no file gives
    // "errore 7".
    std::string file = upperAscii(f.fileName);
    if (f.osCode == oscode::kFileNotFound) return "Impossibile aprire il file " + file + ".";
    if (f.osCode == oscode::kAccessDenied) return "Impossibile accedere al file " + file + ".";
    if (f.osCode == oscode::kPathNotFound) return "Percorso " + file + " non trovato.";
    if (f.subCode == kSubCodeCorrupt || f.genCode == gen::kCorruption)
        return "Il file " + file + " risulta corrotto.";
    if (f.subCode == kSubCodeDiskFull) return "Spazio sul disco " + file + " insufficiente.";
    std::string text =
        f.description.empty() ? "errore " + std::to_string(f.genCode) : f.description;
    return text + (file.empty() ? std::string() : ": " + file);
}

// Makes `folder` the current folder for the lifetime of the object.
class InFolder {
  public:
    explicit InFolder(const std::string& folder) {
        char here[4096];
        // If getcwd fails, previous_ stays empty and the destructor leaves the current folder as
        // it is.
        if (::getcwd(here, sizeof here)) previous_ = here;
        ok_ = ::chdir(folder.c_str()) == 0;
    }
    ~InFolder() {
        // The result of chdir is ignored, since a destructor cannot report it.
        if (ok_ && !previous_.empty() && ::chdir(previous_.c_str()) != 0) {
        }
    }
    bool ok() const { return ok_; }

  private:
    std::string previous_;
    bool ok_ = false;
};

}  // namespace

int checkFolder(const std::string& folder, std::ostream& out, std::ostream& err) {
    // A missing path, or one that is not a directory, ends with status 1 before any check runs.
    if (GETFILEATTRIBUTES(folder) == attr::kInvalid ||
        !(GETFILEATTRIBUTES(folder) & attr::kDirectory)) {
        err << "veltdb: la cartella " << folder << " non esiste\n";
        return 1;
    }
    engine::settings().upperCaseNames = true;
    std::vector<std::string> report = checkDataFolder(folder);
    for (const auto& line : report) out << cp1252ToUtf8(line) << "\n";
    return report.empty() ? 0 : 1;
}

int maintainFolder(const std::string& folder, std::ostream& out, std::ostream& err) {
    InFolder in(folder);
    if (!in.ok()) {
        err << "veltdb: la cartella " << folder << " non esiste\n";
        return 1;
    }
    engine::settings().upperCaseNames = true;
    ConsolePrompt console(out, err);
    ScopedPrompt use(console);
    // Failures at opening or append-lock that allow a default go to NETERR(true) and an empty
    // Value, and the maintenance goes on. Every other failure is reported through POPMSG and ends
    // the maintenance by throwing Abandon.
    FailureHandler previous = setFailureHandler([&](const Failure& f) -> Value {
        if (f.canDefault && (f.genCode == gen::kOpen || f.genCode == gen::kAppendLock)) {
            NETERR(true);
            return Value();
        }
        POPMSG(failureMessage(f), msg::kInfo);
        throw Abandon();
    });
    try {
        MANUTENZIONE(false);
    } catch (...) {
        // The previous handler is put back before rethrowing, so the temporary handler never
        // outlives this call.
        setFailureHandler(std::move(previous));
        throw;
    }
    setFailureHandler(std::move(previous));
    // The maintenance keeps every row as it is, a bad memo reference included: the note may still
    // be found in the memo file by hand. It is reported so that the operator knows.
    const std::vector<std::string> badMemos = checkMemoReferences(".");
    for (const auto& line : badMemos) err << cp1252ToUtf8(line) << "\n";
    return console.messages == 0 && badMemos.empty() ? 0 : 1;
}

}  // namespace velt::veltdb
