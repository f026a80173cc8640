// The sign-in: its checks in order, the dialog until the password matches, the sign-in without a
// dialog, the work folder with its held "USER" file and the markers, the sign-out, and two
// stations signing in at once on one data folder and one TEMP folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>

#include "app/process.h"
#include "data/engine/work_areas.h"
#include "users_test_support.h"

namespace velt::test {
namespace {

using SignIn = UsersTest;
using users::SignInCheck;

TEST_F(SignIn, ChecksTheIdTheTableAndThePasswordInOrder) {
    struct Case {
        const char* id;
        const char* password;
        SignInCheck expected;
    };
    const Case withoutTable[] = {
        {"lpt1", "Segreta12", SignInCheck::kInvalidId},
        {"MARIO", "Segreta12", SignInCheck::kNotEnabled},
    };
    for (const Case& c : withoutTable) EXPECT_EQ(users::checkSignIn(c.id, c.password), c.expected);
    makeUsers({{"MARIO", "Segreta12", 2}});
    const Case cases[] = {
        {"", "Segreta12", SignInCheck::kInvalidId},
        {"   ", "Segreta12", SignInCheck::kInvalidId},
        {"A:B", "Segreta12", SignInCheck::kInvalidId},
        {"PRN", "Segreta12", SignInCheck::kInvalidId},
        {"LUIGI", "Segreta12", SignInCheck::kNotEnabled},
        {"MARIO ROSSI", "Segreta12", SignInCheck::kNotEnabled},
        {"MARIO", "segreta12", SignInCheck::kWrongPassword},  // letter case counts
        {"MARIO", "Segreta1", SignInCheck::kWrongPassword},
        {"MARIO", "Segreta12", SignInCheck::kAccepted},
        {"  mario  ", "Segreta12", SignInCheck::kAccepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + "/" + c.password);
        resetCurrentUser();
        EXPECT_EQ(users::checkSignIn(c.id, c.password), c.expected);
        const bool accepted = c.expected == SignInCheck::kAccepted;
        EXPECT_EQ(currentUser().ACS_LEVEL, accepted ? 2 : 1);
        EXPECT_EQ(currentUser().ACS_PASSWD, accepted ? "Segreta12           " : "");
    }
}

TEST_F(SignIn, TheDialogStaysUntilThePasswordMatchesThenTheUserIsSetUp) {
    makeUsers({{"ANNA", "password1", 1}, {"MARIO", "Segreta12", 2}});
    onDialog("Utente", [&](QDialog* dlg) {
        auto f = fields(dlg);
        typeInto(f[0], "mario");
        typeInto(f[1], "SEGRETA12");
        onDialog("Utente", [&](QDialog* again) {
            auto g = fields(again);
            EXPECT_EQ(shown(g[0]), "MARIO");
            EXPECT_EQ(shown(g[1]), "");  // the wrong password is cleared
            EXPECT_EQ(qobject_cast<QLineEdit*>(g[1])->echoMode(), QLineEdit::Password);
            typeInto(g[1], "Segreta12");
            click(again, "&Conferma");
        });
        click(dlg, "&Conferma");
    });
    USER(true);
    EXPECT_EQ(messages(), std::vector<std::string>{"Password non corretta."});
    EXPECT_EQ(currentUser().ACS_USER, "MARIO");
    EXPECT_EQ(SETUSER(), "MARIO");
    EXPECT_EQ(currentUser().ACS_LEVEL, 2);
    EXPECT_EQ(currentUser().ACS_PASSWD, "Segreta12           ");
    // The work folder under TEMP, with a temporary name of its own and the held "USER" file.
    const auto folders = workFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(currentUser().ACS_TEMP, temp_ + "/" + folders[0] + "/");
    EXPECT_EQ(SETTEMP(), currentUser().ACS_TEMP);
    EXPECT_TRUE(engine::isFileInUse(currentUser().ACS_TEMP + "USER"));
    EXPECT_TRUE(fileExists("MARIO.USR"));
    signOut();
    EXPECT_TRUE(workFolders().empty());
    EXPECT_FALSE(fileExists("MARIO.USR"));
    EXPECT_EQ(SETUSER(), "");
    EXPECT_EQ(SETTEMP(), "");
}

TEST_F(SignIn, RefusedIdsShowTheirMessages) {
    makeUsers({{"MARIO", "Segreta12", 2}});
    onDialog("Utente", [&](QDialog* dlg) {
        auto f = fields(dlg);
        typeInto(f[0], "com1");
        typeInto(f[1], "Segreta12");
        onDialog("Utente", [&](QDialog* second) {
            auto g = fields(second);
            EXPECT_EQ(shown(g[1]), "Segreta12");  // only a wrong password is cleared
            typeInto(g[0], "LUIGI");
            onDialog("Utente", [&](QDialog* third) { click(third, "&Annulla"); });
            click(second, "&Conferma");
        });
        click(dlg, "&Conferma");
    });
    EXPECT_THROW(USER(true), ProgramEnded);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Identificativo utente non valido.",
                                                    "Utente non abilitato."}));
    EXPECT_EQ(currentUser().ACS_USER, "USER");
    EXPECT_TRUE(workFolders().empty());
}

TEST_F(SignIn, AMissingOrEmptyUsersTableEndsTheProgram) {
    EXPECT_THROW(USER(true), ProgramEnded);  // no table: reported, then the end
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_EQ(failures_[0].fileName, "USERS.DBF");
    makeUsers({});
    EXPECT_THROW(USER(true), ProgramEnded);
    EXPECT_TRUE(workFolders().empty());
}

TEST_F(SignIn, WithoutTheDialogATemporaryNameSignsIn) {
    struct Case {
        bool ask;
        bool noDialogMarker;
    };
    for (const Case c : {Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(std::to_string(c.ask) + "/" + std::to_string(c.noDialogMarker));
        resetCurrentUser();
        if (c.noDialogMarker) writeFile("USER.USR", "");
        USER(c.ask);  // a dialog would wait for a script that is not there
        const std::string name = SETUSER();
        ASSERT_EQ(name.substr(0, 1), "\x7F");
        EXPECT_EQ(currentUser().ACS_USER, c.noDialogMarker ? "USER" : name);
        EXPECT_EQ(workFolders(), std::vector<std::string>{name});  // named after the sign-in
        EXPECT_EQ(currentUser().ACS_TEMP, temp_ + "/" + name + "/");
        EXPECT_TRUE(engine::isFileInUse(currentUser().ACS_TEMP + "USER"));
        EXPECT_FALSE(fileExists(name + ".USR"));
        EXPECT_TRUE(fileExists("NET"));  // the semaphore table
        signOut();
        EXPECT_TRUE(workFolders().empty());
        std::filesystem::remove("USER.USR");
    }
}

TEST_F(SignIn, AMarkerThatIsNotEmptyStaysAtSignOut) {
    makeUsers({{"MARIO", "Segreta12", 2}});
    ASSERT_EQ(users::checkSignIn("MARIO", "Segreta12"), SignInCheck::kAccepted);
    writeFile("MARIO.USR", "note");
    users::startSession("MARIO", true, true);
    EXPECT_EQ(readFile("MARIO.USR"), "note");
    signOut();
    EXPECT_TRUE(fileExists("MARIO.USR"));
}

// Two stations sign in at once on one data folder and one TEMP folder: each gets its own work
// folder and marker; the start-up clean-up of a third leaves live folders alone; one station's
// exit removes only its own; a killed station's folder goes at the next start.
TEST_F(SignIn, TwoStationsKeepTheirOwnWorkFolders) {
    makeUsers({{"ANNA", "password1", 1}, {"MARIO", "Segreta12", 2}});
    struct Station {
        const char* id;
        const char* password;
        pid_t pid = 0;
        int toChild = -1;
        int fromChild = -1;
        std::string folder{};
    };
    Station stations[] = {{"ANNA", "password1"}, {"MARIO", "Segreta12"}};
    for (Station& s : stations) {
        int down[2], up[2];
        ASSERT_EQ(pipe(down), 0);
        ASSERT_EQ(pipe(up), 0);
        s.pid = fork();
        if (s.pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            try {
                if (users::checkSignIn(s.id, s.password) != SignInCheck::kAccepted) _exit(2);
                users::startSession(s.id, true, true);
                const std::string folder = users::workFolder() + "\n";
                if (::write(up[1], folder.data(), folder.size()) < 0) _exit(3);
                char order = 0;
                if (::read(down[0], &order, 1) != 1) _exit(4);
                exitProcedure();
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        s.toChild = down[1];
        s.fromChild = up[0];
    }
    for (Station& s : stations) {
        char c = 0;
        while (::read(s.fromChild, &c, 1) == 1 && c != '\n') s.folder += c;
        ASSERT_FALSE(s.folder.empty());
        EXPECT_TRUE(std::filesystem::is_directory(s.folder));
        EXPECT_TRUE(fileExists(std::string(s.id) + ".USR"));
    }
    EXPECT_NE(stations[0].folder, stations[1].folder);
    removeLeftoverFolders(temp_);  // a third station starting now
    for (Station& s : stations) EXPECT_TRUE(std::filesystem::is_directory(s.folder)) << s.id;

    // ANNA ends normally.
    ASSERT_EQ(::write(stations[0].toChild, "x", 1), 1);
    int status = 0;
    waitpid(stations[0].pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(stations[0].folder));
    EXPECT_FALSE(fileExists("ANNA.USR"));
    EXPECT_TRUE(std::filesystem::is_directory(stations[1].folder));
    EXPECT_TRUE(fileExists("MARIO.USR"));

    // MARIO's station dies: its folder is a leftover for the next start.
    ::kill(stations[1].pid, SIGKILL);
    waitpid(stations[1].pid, &status, 0);
    EXPECT_TRUE(std::filesystem::is_directory(stations[1].folder));
    removeLeftoverFolders(temp_);
    EXPECT_FALSE(std::filesystem::exists(stations[1].folder));
    for (Station& s : stations) {
        ::close(s.toChild);
        ::close(s.fromChild);
    }
}

}  // namespace
}  // namespace velt::test
