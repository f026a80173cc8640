// A register over the customer table (two unique keys: the name in order 1, the card code in
// order 2) with templates of its own, so that the framework is tested apart from any register
// of the program.
#pragma once

#include <string>

#include "registers/register.h"
#include "registers/register_test_support.h"
#include "ui/template.h"

namespace velt::test {

// Id of the Extra push button in kRegisterTemplate, passed as the extra button's id by the
// register tests.
inline constexpr int kExtraButton = 205;
// 203 is Stampa in kEntryTemplate; in kRegisterTemplate the same id is Modifica.
inline constexpr int kPrintButton = 203;

// A browse at control 101 and five buttons that the tests find by their label text. The caption is
// the "Registro" awaited when a spec sets no title callback.
inline const char* const kRegisterTemplate = R"(TESTREG DIALOG 0, 0, 240, 200
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Registro"
FONT 8, "MS Sans Serif"
BEGIN
    CONTROL         "", 101, "TWBrowse", WS_BORDER | WS_VSCROLL | WS_TABSTOP, 5, 5, 230, 160
    PUSHBUTTON      "&Aggiungi", 202, 5, 175, 40, 14
    PUSHBUTTON      "&Modifica", 203, 50, 175, 40, 14
    PUSHBUTTON      "&Elimina", 204, 95, 175, 40, 14
    PUSHBUTTON      "&Extra", 205, 140, 175, 40, 14
    PUSHBUTTON      "&Chiudi", 201, 185, 175, 40, 14
END
)";

// Edit controls 101 to 104 are what fields() returns, in this order, with 104 a multiline memo;
// Conferma, Annulla and Stampa follow.
inline const char* const kEntryTemplate = R"(TESTENT DIALOG 0, 0, 200, 140
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Aggiungi"
FONT 8, "MS Sans Serif"
BEGIN
    EDITTEXT        101, 50, 8, 140, 12, ES_AUTOHSCROLL
    EDITTEXT        102, 50, 23, 80, 12, ES_AUTOHSCROLL
    EDITTEXT        103, 50, 38, 30, 12, ES_AUTOHSCROLL
    EDITTEXT        104, 50, 53, 140, 50, ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL
    DEFPUSHBUTTON   "&Conferma", 201, 10, 115, 50, 14
    PUSHBUTTON      "&Annulla", 202, 70, 115, 50, 14
    PUSHBUTTON      "&Stampa", 203, 130, 115, 50, 14
END
)";

// Adds both templates after the base SetUp and removes them before the base TearDown, so they
// exist only for the length of one test.
class FrameworkTest : public RegisterTest {
  protected:
    void SetUp() override {
        RegisterTest::SetUp();
        registerTemplate(kRegisterTemplate);
        registerTemplate(kEntryTemplate);
    }
    void TearDown() override {
        unregisterTemplate("TESTREG");
        unregisterTemplate("TESTENT");
        RegisterTest::TearDown();
    }

    // The customer entry: name (not blank), card code, discount, notes; the name and the card
    // code unique.
    static registers::EntrySpec customerEntry() {
        using registers::EntryForm;
        registers::EntrySpec entry;
        entry.templateName = "TESTENT";
        // Controls 101 to 104 line up with the edit fields of kEntryTemplate; CLIENTE passes
        // validation only when not blank.
        entry.fields = {
            {.name = "CLIENTE",
             .control = 101,
             .valid = [](const EntryForm& f) { return !registers::blank(f.text("CLIENTE")); }},
            {.name = "BARRE", .control = 102, .picture = "9999999999999"},
            {.name = "SCONTO", .control = 103, .picture = "99"},
            {.name = "NOTE", .control = 104, .kind = registers::Shown::Memo},
        };
        entry.confirmButtons = {kPrintButton};
        // Each unique field is checked through its own order (1 for the name, 2 for the card
        // code), with its own message when a duplicate is found.
        entry.save.uniqueKeys = {
            {.field = "CLIENTE", .order = 1, .message = "Cliente gi\xE0 presente."},
            {.field = "BARRE", .order = 2, .message = "Codice gi\xE0 presente."},
        };
        return entry;
    }

    static registers::RegisterSpec customerRegister(registers::RegisterTable& table,
                                                    const registers::EntrySpec& entry) {
        registers::RegisterSpec spec;
        spec.templateName = "TESTREG";
        spec.columns = {{"CLIENTE", 0, registers::Align::Left, registers::cellOf("CLIENTE")}};
        // Holds table and entry by reference, so both must outlive runRegister; the tests keep
        // them as locals next to spec.
        spec.entry = [&table, &entry](bool lNew) { registers::runEntry(table, entry, lNew); };
        return spec;
    }
};

}  // namespace velt::test
