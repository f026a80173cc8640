// The users table and its configuration: the table and its index made when missing, the index
// rebuilt over an exclusive open, and the users register (CFGUTENTI) with its entry dialog
// (CFGUTENTE) on the register framework. Ids and passwords are stored scrambled and shown in
// clear, so the entry form converts them on loading and on writing; the unique key is the
// scrambled upper-case id, as the index holds it.
#include <unistd.h>

#include <cassert>

#include "data/access.h"
#include "data/catalogue.h"
#include "data/engine/work_areas.h"
#include "data/files.h"
#include "registers/register.h"
#include "ui/buttons.h"
#include "users/scramble.h"
#include "users/users.h"
#include "util/failure.h"
#include "util/messages.h"

namespace velt {

using registers::EntryForm;
using users::scramble;

namespace {

constexpr std::size_t kWidth = 20;  // of the stored id and password
constexpr int kAdministrator = 1;
constexpr std::size_t kMinPassword = 8;
constexpr const char* kReservedId = "USER";

std::string tableFile() {
    return engine::tablePath(usersTable().name);
}

std::string indexFile() {
    return upperAscii(usersTable().indexes.front() + ".NTX");
}

std::string padded(std::string text) {
    text.resize(kWidth, ' ');
    return text;
}

// The id as the index holds it: upper case, blank-padded to 20, scrambled.
std::string storedId(const std::string& id) {
    return scramble(padded(upperAscii(trimBlanks(id))));
}

Value scrambled(const Value& v) {
    return Value(scramble(v.text()));
}

registers::EntrySpec userEntry() {
    registers::EntrySpec entry;
    entry.templateName = "CFGUTENTE";
    std::vector<int> levels;
    for (int id = ids::cfgutente::kLevel1; id <= ids::cfgutente::kLevel9; ++id)
        levels.push_back(id);
    entry.fields = {
        {.name = "USERID",
         .control = ids::cfgutente::kUser,
         .picture = "@!",
         .valid =
             [](const EntryForm& f) {
                 const std::string id = trimBlanks(f.text("USERID"));
                 return !id.empty() && upperAscii(id) != kReservedId;
             },
         .fromTable = scrambled,
         .toTable = scrambled},
        {.name = "PASSWD",
         .control = ids::cfgutente::kPassword,
         .valid = [](const EntryForm& f) { return !registers::blank(f.text("PASSWD")); },
         .fromTable = scrambled,
         .toTable = scrambled},
        {.name = "LEVEL",
         .control = ids::cfgutente::kLevel1,
         .kind = registers::Shown::Custom,
         .initial = [] { return Value(kAdministrator); },
         .make = [levels](TDialog& dlg, VarRef var) -> TControl* {
             return TRadMenu::ReDefine(var, dlg, levels);
         }},
    };
    entry.save.check = [](EntryForm& f) {
        if (f.table().shownCount() == 0 && f.num("LEVEL") != kAdministrator) {
            POPMSG(std::string("Il primo utente inserito deve essere un Amministratore."),
                   msg::kInfo);
            return false;
        }
        if (trimBlanks(f.text("PASSWD")).size() < kMinPassword) {
            POPMSG(std::string("La password deve essere lunga almeno 8 caratteri."), msg::kInfo);
            return false;
        }
        return true;
    };
    entry.save.uniqueKeys = {{
        .field = "USERID",
        .order = 1,
        .message = "Utente gi\xE0 presente.",
        .key = [](const EntryForm& f) { return storedId(f.text("USERID")); },
        .changed =
            [](const EntryForm& f) {
                return upperAscii(trimBlanks(f.text("USERID"))) !=
                       upperAscii(trimBlanks(f.stored("USERID").text()));
            },
    }};
    return entry;
}

// CFGUTENTI: the users by id in clear, in index order.
void CFGUTENTI(registers::RegisterTable& table) {
    const registers::EntrySpec entry = userEntry();
    registers::RegisterSpec spec;
    spec.templateName = "CFGUTENTI";
    spec.columns = {{"UTENTI", 0, registers::Align::Left,
                     [](engine::WorkArea& a) { return scramble(a.get("USERID").text()); }}};
    spec.entry = [&](bool lNew) { registers::runEntry(table, entry, lNew); };
    registers::runRegister(table, spec);
}

}  // namespace

void CREAINDICE() {
    try {
        ScopedTable table(usersTable().name, GETNEWALIAS(), false);
        const CatalogueIndex* index = findIndex(usersTable().indexes.front());
        assert(index && "the users index is in the index catalogue");
        ORDCONDSET(kIndexCondition, notDeleted());
        ORDBUILD(index->name, {}, index->keyText, catalogueKey(*index));
    } catch (const std::exception&) {
        // Abandoned after the failure handler's message, or any other failure: no half index.
        ::unlink(indexFile().c_str());
        users::endProgram();
    }
}

void USRCONFIG(bool lOnlyIfEmpty, bool lIndexOnly) {
    if (lIndexOnly) {
        if (fileExists(tableFile())) CREAINDICE();
        return;
    }
    if (!fileExists(tableFile())) {
        ::unlink(indexFile().c_str());
        try {
            DBGEN(usersTable().name, usersTable().fields);
        } catch (const std::exception&) {
            ::unlink(tableFile().c_str());
            users::endProgram();
        }
    }
    if (!fileExists(indexFile())) CREAINDICE();
    try {
        registers::RegisterTable table(usersTable().name, usersTable().indexes);
        if (lOnlyIfEmpty && table.shownCount() > 0) return;
        CFGUTENTI(table);
    } catch (const Abandon&) {
        // The register's recovery point: the table is closed on the way out.
    }
}

}  // namespace velt
