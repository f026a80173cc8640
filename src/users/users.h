// Users and access: the users table USERS.DBF with its index USERS.NTX (kept outside the table
// catalogue), the users configuration dialog, the sign-in that sets the current user (util/
// access.h holds that state) and the user's work folder under TEMP, held alive by an exclusively
// open "USER" file, and the sign-out of the exit procedure. The main menu calls none of this:
// every run works as "USER" at level 1; the restore of archives rebuilds the users index.
//
// The work folder is also the access layer's temporary folder: the sign-in sets it with
// SETTEMP (data/access.h), and the view index and preview page files go there.
#pragma once

#include <functional>
#include <string>

namespace velt {

// Rebuilds the users index when lIndexOnly and USERS.DBF exists (the restore calls it so).
// Otherwise makes sure the table and its index exist and opens the users configuration; with
// lOnlyIfEmpty the dialog opens only while the table has no rows. A table that cannot be
// created or indexed ends the program.
void USRCONFIG(bool lOnlyIfEmpty, bool lIndexOnly = false);

// Builds the users index on the stored id over an exclusive open, for rows not marked deleted.
// When that fails, USERS.NTX is deleted and the program ends.
void CREAINDICE();

// Sign-in and set-up of the signed-in user. Without lAsk, or when USER.USR exists in the data
// folder, no dialog is shown and a fresh temporary name signs in. Returns signed in or ends the
// program (a missing or empty users table, a cancelled sign-in).
void USER(bool lAsk);

// The signed-in user's name (empty: nobody signed in); given a name, stores it first.
const std::string& SETUSER();
const std::string& SETUSER(const std::string& cUser);
// The handle of the open sign-in marker file "USER" of the work folder (-1: none).
int SETHUSER();
int SETHUSER(int nHandle);

// The sign-out of the exit procedure: closes the marker file, deletes the work folder with its
// contents and the user's ".USR" file of the data folder when it is empty. Nothing without a
// sign-in.
void signOut();

// Ends the program (the process's quit, with its exit procedure); must not return. The program
// installs its own; the default ends the process.
using ProgramEnd = std::function<void()>;
ProgramEnd setProgramEnd(ProgramEnd end);

namespace users {

// The checks of the sign-in's "&Conferma", in order.
enum class SignInCheck {
    kAccepted,
    kInvalidId,      // "Identificativo utente non valido."
    kNotEnabled,     // "Utente non abilitato."
    kCannotOpen,     // the failure handler has reported it
    kWrongPassword,  // "Password non corretta."
};
// Checks a typed id and password against the users table; when accepted, the current user's
// password and level are those of the row found.
SignInCheck checkSignIn(const std::string& id, const std::string& password);
// The message of a refused check (empty for kAccepted and kCannotOpen).
std::string messageOf(SignInCheck check);

// Signs `name` in: SETUSER, the user's work folder under TEMP with its held "USER" file,
// ACS_TEMP and the access layer's temporary folder (SETTEMP). With lOwnFolderName the folder
// takes a fresh temporary name; without, the folder is named after `name` (a temporary name
// itself, replaced when another station took it). With lMarker the empty "<name>.USR" file of
// the data folder is created when missing. Answers the name signed in. A folder or file that
// cannot be made is reported through the failure handler and abandons.
std::string startSession(const std::string& name, bool lOwnFolderName, bool lMarker);

// Ends the program through the installed end; never returns.
[[noreturn]] void endProgram();

// The name of the user work folder of this run (full path, no trailing separator; empty when
// nobody is signed in).
const std::string& workFolder();

}  // namespace users

}  // namespace velt
