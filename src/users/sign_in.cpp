// The sign-in: the dialog UTENTE asks for the id and the password until they match a row of the
// users table or the operator cancels (which ends the program). The checks are apart from the
// dialog so that they read as the list of refusals they are, and can run without a screen.
#include <cassert>

#include "data/access.h"
#include "data/catalogue.h"
#include "data/engine/work_areas.h"
#include "data/files.h"
#include "data/semaphore.h"
#include "ui/buttons.h"
#include "ui/control_ids.h"
#include "ui/dialog.h"
#include "ui/get.h"
#include "ui/valid.h"
#include "users/scramble.h"
#include "users/users.h"
#include "util/current_user.h"
#include "util/failure.h"
#include "util/messages.h"

namespace velt {

using users::scramble;

namespace {

constexpr const char* kNoDialogMarker = "USER.USR";
constexpr std::size_t kWidth = 20;  // of the stored id and password

std::string padded(std::string text) {
    text.resize(kWidth, ' ');
    return text;
}

bool blank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

// The table opened shared with its index for a sign-in; nullptr when it cannot be opened (the
// failure handler has reported why).
std::unique_ptr<ScopedTable> openUsers() {
    try {
        auto table = std::make_unique<ScopedTable>(usersTable().name, GETNEWALIAS());
        ORDADD(usersTable().indexes.front());
        return table;
    } catch (const Abandon&) {
        return nullptr;
    }
}

// One showing of UTENTE; answers whether it was confirmed.
bool askUser(std::string& id, std::string& password) {
    TDialog dlg("UTENTE");
    std::string idValue = padded(id), passwordValue = padded(password);
    TGet* idField = TGet::ReDefine(ids::utente::kUser, dlg, idValue, "@!");
    idField->setValidRule([&] { return !blank(idValue); });
    TGet* passwordField = TGet::ReDefine(ids::utente::kPassword, dlg, passwordValue);
    passwordField->lPassword = true;
    passwordField->setValidRule([&] { return !blank(passwordValue); });
    TButton::ReDefine(ids::utente::kConfirm, dlg, [&dlg] {
        dlg.Cargo = 1;
        dlg.End(1);
    });
    TButton::ReDefine(ids::utente::kCancel, dlg, [&dlg] {
        dlg.Cargo = 2;
        dlg.End(2);
    });
    dlg.bValid = [&dlg] { return VALIDCLOSE(dlg, false); };
    const bool confirmed = dlg.Activate() == 1;
    id = idValue;
    password = passwordValue;
    return confirmed;
}

}  // namespace

namespace users {

std::string messageOf(SignInCheck check) {
    switch (check) {
        case SignInCheck::kInvalidId:
            return "Identificativo utente non valido.";
        case SignInCheck::kNotEnabled:
            return "Utente non abilitato.";
        case SignInCheck::kWrongPassword:
            return "Password non corretta.";
        case SignInCheck::kAccepted:
        case SignInCheck::kCannotOpen:
            break;
    }
    return {};
}

SignInCheck checkSignIn(const std::string& id, const std::string& password) {
    if (!LFNFNAME(id)) return SignInCheck::kInvalidId;
    if (!fileExists(engine::tablePath(usersTable().name))) return SignInCheck::kNotEnabled;
    std::string storedPassword;
    int level = 0;
    {
        std::unique_ptr<ScopedTable> table = openUsers();
        if (!table) return SignInCheck::kCannotOpen;
        engine::WorkArea& area = table->table();
        if (!area.seek(Value(scramble(padded(upperAscii(trimBlanks(id)))))))
            return SignInCheck::kNotEnabled;
        storedPassword = scramble(area.get("PASSWD").text());
        level = static_cast<int>(area.get("LEVEL").num());
    }
    // Letter case counts: the typed password, blank-padded, must match in every character.
    if (padded(password) != storedPassword) return SignInCheck::kWrongPassword;
    // The user's state changes only once the password matched, never for a refused attempt.
    currentUser().ACS_PASSWD = storedPassword;
    currentUser().ACS_LEVEL = level;
    return SignInCheck::kAccepted;
}

}  // namespace users

void USER(bool lAsk) {
    try {
        // 1. The semaphore table every signed-in station locks.
        if (!SCREATE()) users::endProgram();
        // 2. No dialog: a fresh temporary name signs in, named as the user too unless USER.USR
        // keeps the user "USER".
        const bool noDialog = fileExists(kNoDialogMarker);
        if (!lAsk || noDialog) {
            const std::string name = users::startSession(GETNEWFNAME(), false, false);
            if (!noDialog) currentUser().ACS_USER = name;
            return;
        }
        // 3. The users table must open and hold at least one user.
        {
            std::unique_ptr<ScopedTable> table = openUsers();
            if (!table || table->table().keyCount() == 0) users::endProgram();
        }
        // 4-5. The dialog until the id and password match; cancelling ends the program.
        std::string id, password;
        for (;;) {
            if (!askUser(id, password)) users::endProgram();
            const users::SignInCheck check = users::checkSignIn(id, password);
            if (check == users::SignInCheck::kAccepted) break;
            const std::string message = users::messageOf(check);
            if (!message.empty()) POPMSG(message, msg::kInfo);
            if (check == users::SignInCheck::kWrongPassword) password.clear();
        }
        // 6-8. Signed in under the typed id, with a work folder and the ".USR" marker.
        currentUser().ACS_USER = users::startSession(trimBlanks(id), true, true);
    } catch (const Abandon&) {
        // The work folder could not be made: the failure handler has said why.
        users::endProgram();
    }
}

}  // namespace velt
