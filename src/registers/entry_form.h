// The entry form of a register, described once as a table of fields. Each field names the
// table field it edits, the template control that shows it, its picture, its validity rule and
// when it is editable; the form loads the values from the current row (or blank ones for a new
// row), binds the controls, marks the form changed on every edit, runs the common closing
// check, saves under the locks and writes the values back. A refused save (full disk, a unique
// key already present, a rule of the register) shows the form again with the values as typed,
// as a new dialog that counts as unchanged.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "registers/register_table.h"
#include "ui/dialog.h"
#include "util/value.h"

namespace velt::registers {

class EntryForm;

// How a field is shown.
enum class Shown {
    Edit,    // a one-line edit field (TGet) with the field's picture
    Memo,    // a multi-line text (TMultiGet)
    Choice,  // a drop-down list of `items` (TComboBox)
    Check,   // a check box
    Custom,  // made by `make`
};

struct FormField {
    // The table field loaded and written back; for a value the form alone holds, a name no table
    // field has (then `initial` is required and `stored` must be false).
    std::string name{};
    int control = 0;        // template control number
    std::string picture{};  // edit picture (Edit)
    Shown kind = Shown::Edit;
    std::vector<std::string> items{};                  // Choice: the entries of the list
    std::function<bool(const EntryForm&)> valid{};     // "Campo non valido." when it answers no
    std::function<bool(const EntryForm&)> editable{};  // greyed and skipped by the check when no
    bool stored = true;                                // written back on saving
    // The value of a new row; default: the table field's blank value (blanks of its width, 0,
    // an empty date, false, an empty memo).
    std::function<Value()> initial{};
    // Custom: makes the control bound to `var` and answers it.
    std::function<TControl*(TDialog& dlg, VarRef var)> make{};
    // A field kept in another form than it is shown (a scrambled text): the shown value of a
    // value read from the row, and the value written back for a shown one. Nullptr: as it is.
    std::function<Value(const Value&)> fromTable{};
    std::function<Value(const Value&)> toTable{};
};

// A key that must stay unique: its index, and the message that refuses a copy.
struct UniqueKey {
    std::string field{};    // the form field that holds the key
    int order = 1;          // the order (index) of the register's table that holds it
    std::string message{};  // e.g. "Cliente gi\xE0 presente."
    // The key as the index holds it; default: the field's text upper-cased at the full width of
    // the table field.
    std::function<std::string(const EntryForm&)> key{};
    // Whether an edited row's key has changed, so that the test must run; default: the text as
    // typed differs from the stored one in any character.
    std::function<bool(const EntryForm&)> changed{};
};

struct SaveRules {
    std::vector<UniqueKey> uniqueKeys{};
    // Take the whole-table lock before the unique keys and the append (false: the append lock
    // of a new row or the row lock of an edited one is all that is taken).
    bool lockTable = true;
    // Runs first; false refuses the save (the rule has told the operator why).
    std::function<bool(EntryForm&)> check{};
    // Runs under the whole-table lock after the unique keys; false refuses (the lock is released).
    std::function<bool(EntryForm&)> checkLocked{};
    // On the new or edited row, locked, before the fields are written (a new row's code).
    std::function<void(EntryForm&, engine::WorkArea&)> beforeWrite{};
    // After the row was written, flushed and unlocked, the row current (accounting, printing).
    std::function<void(EntryForm&, engine::WorkArea&)> afterWrite{};
};

struct EntrySpec {
    std::string templateName{};
    std::vector<FormField> fields{};
    // Further buttons that confirm as "&Conferma" does; the form remembers which was pressed.
    std::vector<int> confirmButtons{};
    // Behaviour beyond the table of fields, bound each time the dialog is built.
    std::function<void(EntryForm&, TDialog&)> bind{};
    SaveRules save;
};

class EntryForm {
  public:
    EntryForm(RegisterTable& table, const EntrySpec& spec, bool lNew);

    bool isNew() const { return new_; }
    RegisterTable& table() const { return table_; }

    // The value of a field as typed so far.
    const Value& value(std::string_view name) const;
    const std::string& text(std::string_view name) const { return value(name).text(); }
    double num(std::string_view name) const { return value(name).num(); }
    Date date(std::string_view name) const { return value(name).date(); }
    bool logical(std::string_view name) const { return value(name).logical(); }
    // The value the field had when the form opened (the stored one when editing).
    const Value& stored(std::string_view name) const;
    // Replaces a field's value and shows it.
    void set(std::string_view name, const Value& v);

    // The dialog now shown (nullptr between rounds) and the control of a field in it.
    TDialog* dialog() const { return dialog_; }
    TControl* control(std::string_view name) const;
    // Marks the form changed (closing then asks "Annullo le modifiche?").
    void markChanged();
    // The form was confirmed with that button, in this showing or an earlier refused one.
    bool pressed(int id) const;

    // Shows the form until it is cancelled or saved; answers whether it was saved.
    bool run();
    // Saves the values as they stand, as a confirmed form does, without showing it (a batch of
    // rows entered by a program); false when the save was refused (the operator was told why).
    bool save();

  private:
    int indexOf(std::string_view name) const;
    bool showOnce();
    bool uniqueKeysFree();

    RegisterTable& table_;
    const EntrySpec& spec_;
    bool new_;
    std::vector<Value> values_{};
    std::vector<Value> stored_{};
    std::vector<TControl*> controls_{};
    std::vector<int> pressed_{};
    TDialog* dialog_ = nullptr;
};

// Opens the entry form of the register's current row (lNew false; nothing happens without a
// current row) or of a new row; answers whether a row was saved.
bool runEntry(RegisterTable& table, const EntrySpec& spec, bool lNew);

// A dialog's confirming and cancelling buttons and its closing check for an entry-like dialog:
// `confirm` buttons set Cargo 1 and end with 1, "&Annulla" sets 2; closing asks "Annullo le
// modifiche?" after a change.
void bindClosing(TDialog& dlg, const std::vector<int>& confirm, int cancel,
                 const std::function<void(int id)>& onConfirm = {});

// The changed mark of a dialog set by every change of the control.
void markChanged(TDialog& dlg, TControl& control);

}  // namespace velt::registers
