// The users table and its configuration dialogs: the table and index made when missing, the
// entry dialog's checks in their order, editing and deleting, the index rebuilt alone, and the
// stored file as an independent reader sees it.
#include <gtest/gtest.h>

#include <QRadioButton>
#include <cstdio>

#include "users_test_support.h"

namespace velt::test {
namespace {

using UsersConfig = UsersTest;

// The list is in the order of the stored ids, not of the clear ones.
bool comesFirst(std::string a, std::string b) {
    // Pads to 20, as ids are stored, because the stored form depends on each position. Comparing
    // the stored forms then gives the index order.
    a.resize(20, ' ');
    b.resize(20, ' ');
    return users::scramble(a) < users::scramble(b);
}

// Finds the radio button whose label is "Livello N" and clicks it. The events are processed so the
// choice is in place before a confirm. ADD_FAILURE reports a missing label without stopping the
// test.
void chooseLevel(QDialog* entry, int level) {
    const QString label = QStringLiteral("Livello %1").arg(level);
    for (QRadioButton* r : entry->findChildren<QRadioButton*>()) {
        if (r->text() == label) {
            r->click();
            QApplication::processEvents();
            return;
        }
    }
    ADD_FAILURE() << "no radio button " << label.toStdString();
}

TEST_F(UsersConfig, MakesTheTableAndIndexWhenMissingAndShowsTheDialog) {
    bool shownDialog = false;
    onDialog("Configurazione utenti", [&](QDialog* reg) {
        shownDialog = true;
        click(reg, "&Chiudi");
    });
    // No table exists yet, so both files are created empty before the dialog shows.
    USRCONFIG(false);
    EXPECT_TRUE(shownDialog);
    EXPECT_TRUE(fileExists("USERS.DBF"));
    EXPECT_TRUE(fileExists("USERS.NTX"));
    EXPECT_TRUE(storedUsers().empty());
}

TEST_F(UsersConfig, OnlyIfEmptyOpensNothingWhileThereAreUsers) {
    makeUsers({{"MARIO", "segreta12", 1}});
    // Users exist, so nothing opens. A dialog would hang, because no handler is queued for it.
    USRCONFIG(true);  // a dialog would wait for a script that is not there
    EXPECT_TRUE(messages().empty());
}

// One new user typed into the entry dialog over the users already stored.
struct AddCase {
    const char* name;
    std::vector<StoredUser> before;
    const char* id;
    const char* password;
    int level;
    // On a field refusal, the same entry dialog stays visible.
    bool fieldRefused;  // the check of the fields keeps the dialog open
    // On a save refusal, the entry dialog closes and a new "Aggiungi" dialog opens with the typed
    // values.
    bool saveRefused;   // the save refuses and shows the dialog again
    std::vector<std::string> messages;
    std::vector<StoredUser> after;
};

TEST_F(UsersConfig, AddingFollowsTheChecksInTheirOrder) {
    const StoredUser admin{"ANNA", "password1", 1};
    // "user" is refused once upper-cased as the reserved id, and blank ids fail the field check.
    // Leading blanks do not count toward the 8 characters. The last case shows that the level rule
    // for the first user is checked before the password length.
    const AddCase cases[] = {
        {"lower-case user is the reserved id",
         {},
         "user",
         "segreta12",
         1,
         true,
         false,
         {"Campo non valido.", "Annullo le modifiche?"},
         {}},
        {"blank id",
         {},
         "   ",
         "segreta12",
         1,
         true,
         false,
         {"Campo non valido.", "Annullo le modifiche?"},
         {}},
        {"first user at level 3",
         {},
         "MARIO",
         "segreta12",
         3,
         false,
         true,
         {"Il primo utente inserito deve essere un Amministratore."},
         {}},
        {"first user at level 1",
         {},
         "mario",
         "segreta12",
         1,
         false,
         false,
         {},
         {{"MARIO", "segreta12", 1}}},
        {"second user at level 3",
         {admin},
         "MARIO",
         "segreta12",
         3,
         false,
         false,
         {},
         {admin, {"MARIO", "segreta12", 3}}},
        {"password of 7",
         {admin},
         "MARIO",
         "1234567",
         2,
         false,
         true,
         {"La password deve essere lunga almeno 8 caratteri."},
         {admin}},
        {"password of 8",
         {admin},
         "MARIO",
         "12345678",
         2,
         false,
         false,
         {},
         {admin, {"MARIO", "12345678", 2}}},
        {"blanks and 7",
         {admin},
         "MARIO",
         "   1234567",
         2,
         false,
         true,
         {"La password deve essere lunga almeno 8 caratteri."},
         {admin}},
        {"id present in other letter case",
         {admin},
         "anna",
         "altra1234",
         2,
         false,
         true,
         {"Utente gi\xE0 presente."},
         {admin}},
        {"first check first: level before password",
         {},
         "MARIO",
         "123",
         2,
         false,
         true,
         {"Il primo utente inserito deve essere un Amministratore."},
         {}},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no table and an empty list of messages, so its messages and stored
        // users are its own.
        std::filesystem::remove("USERS.DBF");
        std::filesystem::remove("USERS.NTX");
        seam_.shown.clear();
        if (!c.before.empty()) makeUsers(c.before);
        onDialog("Configurazione utenti", [&](QDialog* reg) {
            // Handlers are queued before the click that opens their dialog, since that click
            // blocks while the dialog runs.
            onDialog("Aggiungi", [&](QDialog* entry) {
                auto f = fields(entry);
                typeInto(f[0], c.id);
                typeInto(f[1], c.password);
                chooseLevel(entry, c.level);
                // The handler for the reopened dialog must be queued before the confirm, which
                // triggers the reopening.
                if (c.saveRefused) {
                    onDialog("Aggiungi", [&](QDialog* again) {
                        auto g = fields(again);
                        EXPECT_EQ(shown(g[0]), upperAscii(trimBlanks(c.id)));  // as typed
                        click(again, "&Annulla");
                    });
                }
                click(entry, "&Conferma");
                // Visible only on a field refusal. In that case Cancel is clicked to leave the
                // dialog.
                EXPECT_EQ(entry->isVisible(), c.fieldRefused);
                if (entry->isVisible()) click(entry, "&Annulla");
            });
            click(reg, "&Aggiungi");
            click(reg, "&Chiudi");
        });
        USRCONFIG(false);
        EXPECT_EQ(messages(), c.messages);
        EXPECT_EQ(storedUsers(), c.after);
    }
}

TEST_F(UsersConfig, EditingShowsTheClearIdAndAMaskedPasswordAndKeepsIdsUnique) {
    makeUsers({{"ANNA", "password1", 1}, {"MARIO", "segreta12", 2}});
    onDialog("Configurazione utenti", [&](QDialog* reg) {
        // The focus is on the list. When ANNA comes first in stored order, Down moves to the
        // second row, so MARIO is the selected row either way.
        if (comesFirst("ANNA", "MARIO")) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        onDialog("Modifica", [&](QDialog* entry) {
            auto f = fields(entry);
            EXPECT_EQ(shown(f[0]), "MARIO");
            auto* password = qobject_cast<QLineEdit*>(f[1]);
            ASSERT_TRUE(password);
            EXPECT_EQ(password->echoMode(), QLineEdit::Password);
            EXPECT_EQ(password->text().trimmed(), QStringLiteral("segreta12"));
            // The second radio button is level 2.
            auto* level2 = entry->findChildren<QRadioButton*>()[1];
            EXPECT_TRUE(level2->isChecked());
            // "Anna" clashes with the stored ANNA in a different letter case, so the save is
            // refused and a new "Modifica" dialog opens.
            typeInto(f[0], "Anna");
            onDialog("Modifica", [&](QDialog* again) {
                auto g = fields(again);
                typeInto(g[0], "Mario Rossi");
                typeInto(g[1], "nuova1234");
                chooseLevel(again, 1);
                click(again, "&Conferma");
            });
            click(entry, "&Conferma");
        });
        click(reg, "&Modifica");
        click(reg, "&Chiudi");
    });
    USRCONFIG(false);
    EXPECT_EQ(messages(), std::vector<std::string>{"Utente gi\xE0 presente."});
    EXPECT_EQ(storedUsers(),
              (std::vector<StoredUser>{{"ANNA", "password1", 1}, {"MARIO ROSSI", "nuova1234", 1}}));
}

TEST_F(UsersConfig, DeletingAsksFirstAndRemovesTheCurrentUser) {
    const StoredUser anna{"ANNA", "password1", 1}, mario{"MARIO", "segreta12", 2};
    makeUsers({anna, mario});
    onDialog("Configurazione utenti", [&](QDialog* reg) {
        click(reg, "&Elimina");  // the first in index order, after "Confermi la cancellazione?"
        click(reg, "&Chiudi");
    });
    USRCONFIG(false);
    EXPECT_EQ(messages(), std::vector<std::string>{"Confermi la cancellazione?"});
    // The user left is whichever one did not come first in index order.
    EXPECT_EQ(storedUsers(), std::vector<StoredUser>{comesFirst("ANNA", "MARIO") ? mario : anna});
}

TEST_F(UsersConfig, IndexOnlyRebuildsTheIndexWhenTheTableExists) {
    // The second argument asks for the index only. With no table, neither file is created.
    USRCONFIG(false, true);  // no table: nothing is made
    EXPECT_FALSE(fileExists("USERS.DBF"));
    EXPECT_FALSE(fileExists("USERS.NTX"));
    makeUsers({{"ANNA", "password1", 1}, {"MARIO", "segreta12", 2}});
    std::filesystem::remove("USERS.NTX");
    USRCONFIG(false, true);
    ASSERT_TRUE(fileExists("USERS.NTX"));
    EXPECT_EQ(users::checkSignIn("MARIO", "segreta12"), users::SignInCheck::kAccepted);
}

TEST_F(UsersConfig, AnIndexThatCannotBeBuiltEndsTheProgram) {
    makeUsers({{"ANNA", "password1", 1}});
    // A folder where the index file must go: the build cannot write it.
    std::filesystem::remove("USERS.NTX");
    // A folder with the index's name makes writing the index fail, which ends the program.
    std::filesystem::create_directory("USERS.NTX");
    EXPECT_THROW(CREAINDICE(), ProgramEnded);
}

// The stored table read by an independent reader: 20-character fields that are not the clear
// text; and the program reads them back to the clear text.
TEST_F(UsersConfig, AnIndependentReaderSeesScrambledTwentyCharacterFields) {
    makeUsers({{"MARIO", "Segreta12", 1}, {"ANNA", "password1", 2}});
    // An independent reader of the table through Python's dbfread, reading it as latin-1. Each
    // record is printed with its fields separated by tabs.
    const std::string script =
        "/usr/bin/python3 -c \"import dbfread\n"
        "for r in dbfread.DBF('USERS.DBF', encoding='latin-1'):\n"
        "    print(chr(9).join([r['USERID'], r['PASSWD'], str(r['LEVEL'])]))\"";
    FILE* pipe = popen(script.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ASSERT_EQ(pclose(pipe), 0) << out;
    std::vector<std::string> lines;
    // Splits the output at each newline. A last fragment without a newline would be dropped.
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 2u) << out;
    const char* const clear[][2] = {{"MARIO", "Segreta12"}, {"ANNA", "password1"}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t bar1 = lines[i].find('\t'), bar2 = lines[i].find('\t', bar1 + 1);
        const std::string id = lines[i].substr(0, bar1);
        const std::string password = lines[i].substr(bar1 + 1, bar2 - bar1 - 1);
        EXPECT_EQ(id.size(), 20u) << id;
        EXPECT_EQ(password.size(), 20u) << password;
        // The clear text must not appear anywhere in the stored field.
        EXPECT_EQ(id.find(clear[i][0]), std::string::npos) << id;
        EXPECT_EQ(password.find(clear[i][1]), std::string::npos) << password;
        // Scrambling the stored field again gives the clear text back, padded to 20.
        EXPECT_EQ(trimBlanks(users::scramble(id)), clear[i][0]);
        EXPECT_EQ(trimBlanks(users::scramble(password)), clear[i][1]);
    }
}

}  // namespace
}  // namespace velt::test
