/*
 * Exercises the generic entry form of the registers layer directly: runEntry opens an add or edit
 * form for a RegisterTable, and an EntrySpec supplies its fields and save hooks. Each form is
 * scripted through onDialog, registered before runEntry opens it. A save refused by a key or a
 * check brings back a form showing what was typed, so a nested handler answers that one. The tests
 * cover refusal messages for the two unique keys, the order of the check, checkLocked, beforeWrite
 * and afterWrite hooks, lock release, non-editable fields and values that live only in the form.
 */
#include <gtest/gtest.h>

#include "register_fixture.h"
#include "ui/get.h"
#include "util/messages.h"

namespace velt::test {
namespace {

using registers::EntryForm;
using registers::RegisterTable;
using EntryForms = FrameworkTest;

const std::string kDuplicateName = "Cliente gi\xE0 presente.";
const std::string kDuplicateCode = "Codice gi\xE0 presente.";

// Same padding as stored text fields: the name field reads back at width 40 and the card code at
// 13.
std::string padded(const std::string& text, std::size_t width) {
    std::string s = text;
    s.resize(width, ' ');
    return s;
}

// Types a name and a card code into a new customer's form and confirms; a refused save is
// answered by cancelling the reopened form, after noting what it shows.
struct Typed {
    std::string reopenedName;
    std::string reopenedCode;
    // reopened and the two reopened texts are set only by the nested handler, which exists only
    // when a refusal is expected; closed reads the first form's visibility right after its confirm
    // click.
    bool reopened = false;
    bool closed = false;
};
Typed addThroughForm(RegisterTable& table, const registers::EntrySpec& entry, const char* name,
                     const char* code, bool refusalExpected) {
    Typed seen;
    onDialog("Aggiungi", [&](QDialog* dlg) {
        auto f = fields(dlg);
        typeInto(f[0], name);
        typeInto(f[1], code);
        if (refusalExpected) {
            onDialog("Aggiungi", [&](QDialog* again) {
                seen.reopened = true;
                seen.reopenedName = shown(fields(again)[0]);
                seen.reopenedCode = shown(fields(again)[1]);
                click(again, "&Annulla");  // unchanged: closes without asking
            });
        }
        click(dlg, "&Conferma");
        seen.closed = !dlg->isVisible();
    });
    // true asks for a new row; the edits in this file pass false.
    registers::runEntry(table, entry, true);
    return seen;
}

TEST_F(EntryForms, EachUniqueKeyRefusesWithItsOwnMessageAndTheFormComesBackAsTyped) {
    // CLIENTE and BARRE are the two unique keys; CODICE is given padded to its width of 10.
    addRows("CLIENTI", {{{"CODICE", "         1"}, {"CLIENTE", "Rossi Mario"}, {"BARRE", "123"}}});
    struct Case {
        const char* name;
        const char* code;
        std::string refusal;  // empty: saved
    };
    const Case cases[] = {
        {"ROSSI MARIO", "999", kDuplicateName},  // letter case ignored
        {"Bianchi", "123", kDuplicateCode},      // the second key
        {"Rossi", "12", ""},                     // beginnings of keys are not copies
    };
    const registers::EntrySpec entry = customerEntry();
    RegisterTable table("CLIENTI", {"CLIENTI", "CLIENTI2"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the shown prompts limits each case's messages() to its own refusal.
        seam_.shown.clear();
        const std::size_t before = rowsOf("CLIENTI", {"CLIENTE"}).size();
        const Typed seen = addThroughForm(table, entry, c.name, c.code, !c.refusal.empty());
        if (c.refusal.empty()) {
            EXPECT_TRUE(messages().empty());
            EXPECT_TRUE(seen.closed);
            EXPECT_EQ(rowsOf("CLIENTI", {"CLIENTE"}).size(), before + 1);
        } else {
            EXPECT_EQ(messages(), std::vector<std::string>{c.refusal});
            EXPECT_TRUE(seen.reopened);
            // The reopened form keeps the text exactly as typed, not upper-cased as the index
            // compares it.
            EXPECT_EQ(seen.reopenedName, c.name);
            EXPECT_EQ(seen.reopenedCode, c.code);
            EXPECT_EQ(rowsOf("CLIENTI", {"CLIENTE"}).size(), before);
        }
    }
    const auto rows = rowsOf("CLIENTI", {"CLIENTE", "BARRE"});
    ASSERT_EQ(rows.size(), 2u);
    // Row 0 is the pre-added Rossi Mario; the only saved case lands second, its name kept in the
    // letter case typed.
    EXPECT_EQ(rows[1][0].text(), padded("Rossi", 40));  // stored as typed
    EXPECT_EQ(rows[1][1].text(), padded("12", 13));
}

TEST_F(EntryForms, AnEditTestsOnlyTheKeysItChangedAndItsOwnKeyInOtherCaseIsACopy) {
    addRows("CLIENTI", {{{"CLIENTE", "Rossi"}, {"BARRE", "123"}, {"SCONTO", 5}}});
    const registers::EntrySpec entry = customerEntry();
    RegisterTable table("CLIENTI", {"CLIENTI", "CLIENTI2"});

    // Unchanged keys: no test, so the row's own keys do not refuse it.
    onDialog("Modifica", [&](QDialog* dlg) {
        // Field 2 is the discount; name and code stay as they are, so neither key is tested.
        typeInto(fields(dlg)[2], "7");
        click(dlg, "&Conferma");
    });
    EXPECT_TRUE(registers::runEntry(table, entry, false));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(fieldOf("CLIENTI", 1, "SCONTO").num(), 7);

    // The name changed only in letter case: the index holds the row's own upper-cased name.
    onDialog("Modifica", [&](QDialog* dlg) {
        typeInto(fields(dlg)[0], "ROSSI");
        onDialog("Modifica", [&](QDialog* again) { click(again, "&Annulla"); });
        click(dlg, "&Conferma");
    });
    // runEntry returns false when the reopened form is cancelled, and the row keeps its original
    // name.
    EXPECT_FALSE(registers::runEntry(table, entry, false));
    EXPECT_EQ(messages(), std::vector<std::string>{kDuplicateName});
    EXPECT_EQ(fieldOf("CLIENTI", 1, "CLIENTE").text(), padded("Rossi", 40));
}

TEST_F(EntryForms, EditingWithNoCurrentRowShowsNothing) {
    const registers::EntrySpec entry = customerEntry();
    RegisterTable table("CLIENTI", {"CLIENTI"});
    EXPECT_FALSE(registers::runEntry(table, entry, false));  // a dialog would fail the test
    EXPECT_TRUE(messages().empty());
}

TEST_F(EntryForms, HooksRunInTheSaveOrderAndARefusingCheckReopensTheForm) {
    registers::EntrySpec entry = customerEntry();
    std::vector<std::string> log;
    int checks = 0;
    entry.save.check = [&](EntryForm&) {
        log.push_back("check");
        // Returns false on the first call and true from the second, so there is exactly one
        // refusal and one reopened form.
        return ++checks > 1;  // the first confirmation is refused
    };
    entry.save.checkLocked = [&](EntryForm&) {
        log.push_back("locked");
        return true;
    };
    entry.save.beforeWrite = [&](EntryForm& form, engine::WorkArea& a) {
        log.push_back("before");
        EXPECT_TRUE(form.isNew());
        // beforeWrite sees the area before the form's fields are copied in, so the name is still
        // blank, while a value put here is kept in the row.
        EXPECT_EQ(a.get("CLIENTE").text(), padded("", 40));  // the fields are not written yet
        a.put("CODICE", Value("        42"));
    };
    std::uint32_t written = 0;
    entry.save.afterWrite = [&](EntryForm& form, engine::WorkArea& a) {
        log.push_back("after");
        // The table starts empty, so the new row is record 1.
        written = a.recno();
        EXPECT_EQ(a.get("CLIENTE").text(), padded("Verdi", 40));
        EXPECT_EQ(form.text("CLIENTE"), padded("Verdi", 40));
    };
    RegisterTable table("CLIENTI", {"CLIENTI", "CLIENTI2"});
    onDialog("Aggiungi", [&](QDialog* dlg) {
        typeInto(fields(dlg)[0], "Verdi");
        onDialog("Aggiungi", [&](QDialog* again) {
            EXPECT_EQ(shown(fields(again)[0]), "Verdi");
            click(again, "&Conferma");
        });
        click(dlg, "&Conferma");
    });
    EXPECT_TRUE(registers::runEntry(table, entry, true));
    // check runs again after the reopened form's confirm; checkLocked, beforeWrite and afterWrite
    // each run once, in that order, for the save that succeeds.
    EXPECT_EQ(log, (std::vector<std::string>{"check", "check", "locked", "before", "after"}));
    ASSERT_EQ(written, 1u);
    EXPECT_EQ(fieldOf("CLIENTI", 1, "CODICE").text(), "        42");
    // Written, flushed and unlocked: another station can lock the row at once.
    EXPECT_FALSE(table->rowLocked(1));
}

TEST_F(EntryForms, ARefusalUnderTheTableLockReleasesIt) {
    registers::EntrySpec entry = customerEntry();
    // Refuses under the table lock after posting its own message, which is the only one expected.
    entry.save.checkLocked = [](EntryForm&) {
        POPMSG(std::string("Macchina occupata."), msg::kInfo);
        return false;
    };
    RegisterTable table("CLIENTI", {"CLIENTI", "CLIENTI2"});
    onDialog("Aggiungi", [&](QDialog* dlg) {
        typeInto(fields(dlg)[0], "Verdi");
        onDialog("Aggiungi", [&](QDialog* again) {
            // By the time the form reopens, the table lock taken for checkLocked has been
            // released.
            EXPECT_FALSE(table->tableLocked());
            click(again, "&Annulla");
        });
        click(dlg, "&Conferma");
    });
    EXPECT_FALSE(registers::runEntry(table, entry, true));
    EXPECT_EQ(messages(), std::vector<std::string>{"Macchina occupata."});
    EXPECT_TRUE(rowsOf("CLIENTI", {"CLIENTE"}).empty());
}

TEST_F(EntryForms, AFieldNotEditableIsGreyedAndSkippedByTheCheck) {
    addRows("CLIENTI", {{{"CLIENTE", "Rossi"}, {"SCONTO", 5}}});
    registers::EntrySpec entry = customerEntry();
    // Field 0, the name, is editable only on new rows, and its validity check returns false
    // unconditionally.
    entry.fields[0].editable = [](const EntryForm& f) { return f.isNew(); };
    entry.fields[0].valid = [](const EntryForm&) { return false; };  // would refuse every save
    RegisterTable table("CLIENTI", {"CLIENTI", "CLIENTI2"});
    onDialog("Modifica", [&](QDialog* dlg) {
        auto f = fields(dlg);
        EXPECT_FALSE(f[0]->isEnabled());
        EXPECT_TRUE(f[2]->isEnabled());
        typeInto(f[2], "9");
        click(dlg, "&Conferma");
    });
    // The edit succeeds because the non-editable field's check is not run.
    EXPECT_TRUE(registers::runEntry(table, entry, false));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(fieldOf("CLIENTI", 1, "SCONTO").num(), 9);
}

TEST_F(EntryForms, TheButtonThatConfirmedIsRememberedAcrossARefusedSave) {
    addRows("CLIENTI", {{{"CLIENTE", "Rossi"}, {"BARRE", "123"}}});
    registers::EntrySpec entry = customerEntry();
    bool printRequested = false;
    entry.save.afterWrite = [&](EntryForm& form, engine::WorkArea&) {
        printRequested = form.pressed(kPrintButton);
    };
    RegisterTable table("CLIENTI", {"CLIENTI", "CLIENTI2"});
    onDialog("Aggiungi", [&](QDialog* dlg) {
        // "rossi" collides with Rossi, so the save is refused; the reopened form is then given a
        // free name and confirmed.
        typeInto(fields(dlg)[0], "rossi");
        onDialog("Aggiungi", [&](QDialog* again) {
            typeInto(fields(again)[0], "Neri");
            click(again, "&Conferma");
        });
        // Confirming through Stampa rather than Conferma is what pressed(kPrintButton) later
        // reports.
        click(dlg, "&Stampa");
    });
    EXPECT_TRUE(registers::runEntry(table, entry, true));
    // The first form's button is still reported even though the second form was confirmed with
    // Conferma.
    EXPECT_TRUE(printRequested);
    EXPECT_EQ(messages(), std::vector<std::string>{kDuplicateName});
}

TEST_F(EntryForms, NewRowsStartBlankAndAFormOnlyValueIsNeverWritten) {
    registers::EntrySpec entry = customerEntry();
    // A form-only field: not stored, starting at "x", built as a plain TGet at a fixed place.
    entry.fields.push_back({.name = "CONFERMA",
                            .kind = registers::Shown::Custom,
                            .stored = false,
                            .initial = [] { return Value(std::string("x")); },
                            .make = [](TDialog& dlg, VarRef var) -> TControl* {
                                return TGet::New(0, 0, var, dlg, 10, 10);
                            }});
    Value startName, startDiscount, startNote, onlyForm;
    entry.save.afterWrite = [&](EntryForm& form, engine::WorkArea&) {
        // stored() gives the row's values as the form found them, so on a new row the name is
        // blank at width 40 and the discount 0 even after Verdi was typed.
        startName = form.stored("CLIENTE");
        startDiscount = form.stored("SCONTO");
        startNote = form.stored("NOTE");
        // value() reads the form's own variable, which keeps the initial "x" because nothing was
        // typed into it.
        onlyForm = form.value("CONFERMA");
    };
    RegisterTable table("CLIENTI", {"CLIENTI", "CLIENTI2"});
    onDialog("Aggiungi", [&](QDialog* dlg) {
        typeInto(fields(dlg)[0], "Verdi");
        click(dlg, "&Conferma");
    });
    EXPECT_TRUE(registers::runEntry(table, entry, true));
    EXPECT_EQ(startName.text(), padded("", 40));
    EXPECT_EQ(startDiscount.num(), 0);
    EXPECT_EQ(startNote.text(), "");
    EXPECT_EQ(onlyForm.text(), "x");
}

}  // namespace
}  // namespace velt::test
