/*
 * Tests DEFERROR, the program's failure handler: for each Failure it shows at most one message,
 * then abandons by throwing Abandon, substitutes a value, answers a logical default with NETERR
 * set, or asks whether to mail an error report and quits. The fixture swaps the network lock
 * release, the mail link opener and the quit action for recorders that write to one log, so the
 * order release, message, quit can be checked. Its quit action throws QuitCalled so the test
 * outlives it. Further tests cover the text ERRORMESSAGE composes, shortened function names and
 * the mailto link.
 */
#include "app/deferror.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/access.h"
#include "data/engine/work_areas.h"
#include "data/temp_folder.h"
#include "util/failure.h"
#include "util/neterr.h"
#include "util/prompt.h"

namespace velt {
namespace {

// Thrown by the test's quit action so that run() regains control where the program would end.
struct QuitCalled {};

// Logs the release of the network lock and every message in one sequence, so the order shows.
class LoggingPrompt : public ScriptedPrompt {
  public:
    // Points to the fixture's log; SetUp sets it before any message can be shown.
    std::vector<std::string>* log = nullptr;
    int showMessage(int kind, const std::string& text, const std::string& caption) override {
        log->push_back("message");
        return ScriptedPrompt::showMessage(kind, text, caption);
    }
};

class DefErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        prompt_.log = &log_;
        // DEFERROR becomes the failure handler; the handler it replaces comes back in TearDown.
        previousHandler_ = setFailureHandler(DEFERROR);
        setNetworkLockRelease([this] { log_.push_back("release"); });
        setLinkOpener([this](const std::string& link) { links_.push_back(link); });
        setQuitAction([this] {
            log_.push_back("quit");
            throw QuitCalled{};
        });
        NETERR(false);
    }
    void TearDown() override {
        setFailureHandler(previousHandler_);
        setNetworkLockRelease(nullptr);
        setLinkOpener(nullptr);
        setQuitAction(nullptr);
        NETERR(false);
    }

    enum class Outcome { Abandon, Substitute, Default, Quit };
    // Runs DEFERROR on `f` and says which way it went; `answer` gets the returned value.
    Outcome run(const Failure& f, Value* answer = nullptr) {
        try {
            Value v = DEFERROR(f);
            if (answer) *answer = v;
            // A logical result is read as the default answer and any other value as a substitute;
            // Abandon and QuitCalled end the call instead.
            return v.isLogical() ? Outcome::Default : Outcome::Substitute;
        } catch (const Abandon&) {
            return Outcome::Abandon;
        } catch (const QuitCalled&) {
            return Outcome::Quit;
        }
    }

    LoggingPrompt prompt_;
    // Declared after prompt_, so prompt_ exists before scoped_ installs it and is destroyed only
    // after scoped_ is gone.
    ScopedPrompt scoped_{prompt_};
    std::vector<std::string> log_;
    std::vector<std::string> links_;
    FailureHandler previousHandler_;
};

Failure failure(int gen, int os, std::optional<int> sub = std::nullopt, bool canDefault = false) {
    Failure f;
    f.genCode = gen;
    f.osCode = os;
    f.subCode = sub;
    f.canDefault = canDefault;
    f.subSystem = "DBFCDX";
    f.fileName = "dati/Clienti.dbf";
    f.description = "Open error";
    f.function = "void velt::CLIENTI()";
    f.line = 77;
    return f;
}

TEST_F(DefErrorTest, EachRuleGivesItsMessageAndOutcomeInOrder) {
    // Disk messages show the file name in upper case, while composed messages keep it as given.
    const std::string FILE = "DATI/CLIENTI.DBF";
    const std::string composed =
        "Error DBFCDX/9  Open error: dati/Clienti.dbf\r\nFunction: "
        "velt::CLIENTI  Line: 77";
    struct Case {
        const char* what;
        Failure f;
        std::string message;  // empty: no message at all
        Outcome outcome;
    };
    // The "beats" pairs fix precedence: not ready over damaged data, disk full over access denied,
    // file not found over damaged data. Sub-code 1012 or general code 32 alone marks damaged data.
    // Sharing violations and append locks default silently only when canDefault is set; otherwise
    // they, like any other failure, get the composed text plus the report question and quit.
    const std::vector<Case> cases = {
        {"device not ready", failure(21, 21), "Disco " + FILE + " non pronto.", Outcome::Abandon},
        {"not ready beats damaged data", failure(32, 21, 1012), "Disco " + FILE + " non pronto.",
         Outcome::Abandon},
        {"sector not found", failure(23, 27), "Disco " + FILE + " non formattato.",
         Outcome::Abandon},
        {"device failure", failure(24, 31), "Disco " + FILE + " non formattato.", Outcome::Abandon},
        {"write protected", failure(24, 19), "Disco " + FILE + " protetto da scrittura.",
         Outcome::Abandon},
        {"directory full", failure(20, 82), "Directory " + FILE + " piena.", Outcome::Abandon},
        {"disk full", failure(24, 112, 2016), "Spazio sul disco " + FILE + " insufficiente.",
         Outcome::Abandon},
        {"disk full beats access denied", failure(24, 5, 2016),
         "Spazio sul disco " + FILE + " insufficiente.", Outcome::Abandon},
        {"access denied", failure(21, 5), "Impossibile accedere al file " + FILE + ".",
         Outcome::Abandon},
        {"path not found", failure(21, 3), "Percorso " + FILE + " non trovato.", Outcome::Abandon},
        {"file not found", failure(21, 2), "Impossibile aprire il file " + FILE + ".",
         Outcome::Abandon},
        {"file not found beats damaged data", failure(32, 2),
         "Impossibile aprire il file " + FILE + ".", Outcome::Abandon},
        {"damaged data by sub-code", failure(23, 0, 1012), "Il file " + FILE + " risulta corrotto.",
         Outcome::Abandon},
        {"damaged data by general code", failure(32, 0), "Il file " + FILE + " risulta corrotto.",
         Outcome::Abandon},
        {"message failure", failure(1001, 0, 9), composed, Outcome::Abandon},
        {"division by zero", failure(5, 0), "", Outcome::Substitute},
        {"sharing violation that may default", failure(21, 32, std::nullopt, true), "",
         Outcome::Default},
        {"append lock that may default", failure(40, 0, std::nullopt, true), "", Outcome::Default},
        {"sharing violation that may not default", failure(21, 32, 9),
         composed + "\r\n\r\nInviare rapporto di errore via email?", Outcome::Quit},
        {"append lock that may not default", failure(40, 0, 9),
         composed + "\r\n\r\nInviare rapporto di errore via email?", Outcome::Quit},
        {"anything else", failure(33, 0, 9),
         composed + "\r\n\r\nInviare rapporto di errore via email?", Outcome::Quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Prompt, log and NETERR carry over from the previous case, so each case starts with them
        // empty.
        prompt_.shown.clear();
        log_.clear();
        NETERR(false);
        Value answer;
        Outcome got = run(c.f, &answer);
        EXPECT_EQ(got, c.outcome);
        std::vector<std::string> messages = prompt_.messages();
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty());
            EXPECT_TRUE(log_.empty()) << "nothing is released for a silent outcome";
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], c.message);
            // At least the lock release, then the message; a quitting case adds "quit" after them.
            ASSERT_GE(log_.size(), 2u);
            EXPECT_EQ(log_[0], "release") << "the lock goes before the message";
            EXPECT_EQ(log_[1], "message");
            // The report question comes as an OK/Cancel box; every other message is an information
            // box.
            EXPECT_EQ(prompt_.shown.back().kind,
                      c.outcome == Outcome::Quit ? msg::kOkCancel : msg::kInfo);
        }
        if (c.outcome == Outcome::Substitute) {
            EXPECT_TRUE(answer.isNumber());
            EXPECT_EQ(answer.num(), 0);
        }
        // NETERR is set only by a default answer, and that answer is logical false.
        EXPECT_EQ(NETERR(), c.outcome == Outcome::Default);
        if (c.outcome == Outcome::Default) {
            EXPECT_FALSE(answer.logical());
        }
    }
}

TEST_F(DefErrorTest, DivisionByZeroThroughTheHookGivesZeroSilently) {
    // Goes through raiseFailure, the path program code takes, rather than calling DEFERROR
    // directly.
    setFailureHandler(DEFERROR);
    Failure f;
    f.genCode = gen::kZeroDivision;
    f.subSystem = "BASE";
    Value v = raiseFailure(f);
    EXPECT_TRUE(v.isNumber());
    EXPECT_EQ(v.num(), 0);
    EXPECT_TRUE(prompt_.shown.empty());
}

TEST_F(DefErrorTest, ReportAnsweredOkOpensTheMailLinkAndQuits) {
    Failure f = failure(33, 0, 1020);
    // The ';' and '&' in the description must reach the link escaped, as %0d%0a and %26.
    f.description = "Tipo errato; valore & altro";
    // With no file name, the operation CLIENTI takes its place after the colon.
    f.fileName.clear();
    f.operation = "CLIENTI";
    prompt_.answers = {button::kOk};
    EXPECT_EQ(run(f), Outcome::Quit);
    ASSERT_EQ(links_.size(), 1u);
    const std::string expected =
        "mailto:?subject=Rapporto di errore&body=Applicazione: " + programPath() +
        "%0d%0a%0d%0aError DBFCDX/1020  Tipo errato%0d%0a valore %26 altro: CLIENTI%0d%0a"
        "Function: velt::CLIENTI  Line: 77";
    EXPECT_EQ(links_[0], expected);
    // The release comes before the question, and quit still follows once the link is opened.
    EXPECT_EQ(log_, (std::vector<std::string>{"release", "message", "quit"}));
    EXPECT_EQ(prompt_.beeps, 1) << "the report question beeps";
}

TEST_F(DefErrorTest, ReportCancelledQuitsWithoutMail) {
    prompt_.answers = {button::kCancel};
    // Cancel opens no link, but the program still quits.
    EXPECT_EQ(run(failure(33, 0, 1)), Outcome::Quit);
    EXPECT_TRUE(links_.empty());
    EXPECT_EQ(log_.back(), "quit");
}

// The text is Error or Warning, subsystem/sub-code, two spaces and the description, ": " and the
// file or else the operation, then ";Function: " with the shortened name and "  Line: " with the
// line; ';' marks the line break.
TEST(ErrorMessage, ComposesItsParts) {
    struct Case {
        const char* what;
        Failure f;
        std::string text;
    };
    Failure full;
    full.genCode = 21;
    full.subSystem = "DBFCDX";
    full.subCode = 1001;
    full.description = "Open error";
    full.fileName = "CLIENTI.DBF";
    full.operation = "ignored when there is a file";
    full.function = "velt::Value velt::DBOPEN(const std::string&, bool)";
    full.line = 120;

    Failure warning = full;
    warning.severity = Failure::Severity::Warning;

    Failure bare;  // nothing known at all
    bare.genCode = 33;

    Failure operation = full;
    operation.fileName.clear();
    operation.operation = "NSTR";

    Failure lambda = full;
    lambda.function = "velt::PRESTAZIONI()::<lambda(int)>";
    lambda.description.clear();

    const std::vector<Case> cases = {
        {"full", full,
         "Error DBFCDX/1001  Open error: CLIENTI.DBF;Function: velt::DBOPEN  Line: 120"},
        {"warning", warning,
         "Warning DBFCDX/1001  Open error: CLIENTI.DBF;Function: velt::DBOPEN  Line: 120"},
        {"nothing known", bare,
         "Error ???"
         "/???;Function:   Line: 0"},
        {"operation", operation,
         "Error DBFCDX/1001  Open error: NSTR;Function: velt::DBOPEN  Line: 120"},
        {"inside a lambda", lambda,
         "Error DBFCDX/1001: CLIENTI.DBF;Function: velt::PRESTAZIONI  Line: 120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ERRORMESSAGE(c.f), c.text);
    }
}

TEST(ErrorMessage, NamesTheFunctionThatRaisedTheFailure) {
    Failure seen;
    FailureHandler previous = setFailureHandler([&](const Failure& f) {
        seen = f;
        return Value();
    });
    Failure f;
    f.genCode = 33;
    // The failure must be raised on the very next line, since the text must name that line; keep
    // the two lines together.
    const int line = __LINE__ + 1;
    raiseFailure(f);
    setFailureHandler(previous);
    std::string text = ERRORMESSAGE(seen);
    EXPECT_NE(text.find(";Function: "), std::string::npos);
    EXPECT_NE(text.find("NamesTheFunctionThatRaisedTheFailure"), std::string::npos) << text;
    EXPECT_NE(text.find("  Line: " + std::to_string(line)), std::string::npos) << text;
}

// Failures the table engine raises name the program's operation that ran into them, with its
// line; never the engine's helper that raised them.
TEST(ErrorMessage, EngineFailuresNameTheProgramsOperation) {
    test::TempFolder folder;
    engine::createTable("TIPI.DBF", {{"TIPO", 'C', 20, 0}});
    std::vector<Failure> seen;
    // Collects each failure and abandons, so each case stops at its first engine failure.
    FailureHandler previous = setFailureHandler([&](const Failure& f) -> Value {
        seen.push_back(f);
        throw Abandon();
    });
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* function;
    } cases[] = {
        {"an alias opened twice",
         [] {
             DBOPEN(true, "TIPI", "TIPI", true, false);
             // The second open of alias TIPI is the one expected to fail.
             DBOPEN(true, "TIPI", "TIPI", true, false);
         },
         "velt::DBOPEN"},
        {"locking with no table open",
         [] {
             engine::WorkAreas::select(0);
             DBLOCK(false);
         },
         "velt::DBLOCK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        try {
            c.run();
        } catch (const Abandon&) {
        }
        ASSERT_EQ(seen.size(), 1u);
        const std::string text = ERRORMESSAGE(seen.front());
        const std::string named = std::string(";Function: ") + c.function + "  Line: ";
        const auto at = text.find(named);
        ASSERT_NE(at, std::string::npos) << text;
        // atoi reads the line number after "Line: ", which must be above zero.
        EXPECT_GT(std::atoi(text.c_str() + at + named.size()), 0) << text;
        // The engine's raising helper must not appear as the function.
        EXPECT_EQ(text.find("raiseFatal"), std::string::npos) << text;
        CLOSEALL();
    }
    setFailureHandler(previous);
}

TEST(ErrorMessage, ShortFunctionNames) {
    // Return type and parameter list are dropped, spaces inside template arguments do not mislead
    // it, an operator keeps its symbol, and a bare name comes back unchanged.
    EXPECT_EQ(shortFunctionName("void velt::MKCFG()"), "velt::MKCFG");
    EXPECT_EQ(shortFunctionName("int main(int, char**)"), "main");
    EXPECT_EQ(shortFunctionName("std::vector<int, std::allocator<int> > velt::f(int)"), "velt::f");
    EXPECT_EQ(shortFunctionName("bool velt::operator<(const A&, const A&)"), "velt::operator<");
    EXPECT_EQ(shortFunctionName("PRESTAZIONI"), "PRESTAZIONI");
}

TEST(ErrorReportLink, EscapesAmpersandsAndLineBreaksOfTheTextOnly) {
    // '&' becomes %26 and ';' becomes %0d%0a, and two encoded line breaks separate the application
    // path from the text.
    EXPECT_EQ(errorReportLink("/opt/velt/velt", "a&b;c"),
              "mailto:?subject=Rapporto di errore&body=Applicazione: /opt/velt/velt"
              "%0d%0a%0d%0aa%26b%0d%0ac");
}

}  // namespace
}  // namespace velt
