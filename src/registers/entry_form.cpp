// The entry form: values held by the form from loading to saving, controls bound to them anew
// for every showing, and the save order every register shares. The form owns its values rather
// than the register's locals, so that a refused save can show the form again with what was
// typed and the register's code names each field once, in its table of fields.
#include "registers/entry_form.h"

#include <algorithm>
#include <cassert>

#include "ui/buttons.h"
#include "ui/combobox.h"
#include "ui/control_ids.h"
#include "ui/get.h"
#include "ui/valid.h"
#include "util/messages.h"

namespace velt::registers {

namespace {

// Upper-cases only the ASCII letters a to z and keeps every other byte as it is, accented ones
// included, so the default unique key is built the same way each time.
std::string upperCased(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The value of a table field in a new row: blanks of its width, 0, an empty date, false, an
// empty memo.
Value blankOf(const engine::FieldInfo& f) {
    switch (f.type) {
        case 'C':
            // A character field of width 10 starts as ten blanks, so a new row's text already has
            // the table field's full width.
            return Value(std::string(static_cast<std::size_t>(f.width), ' '));
        case 'N':
            return Value(Number::ofField(0, f.width, f.decimals));
        case 'D':
            return Value(Date());
        case 'L':
            return Value(false);
        default:
            return Value(std::string());
    }
}

}  // namespace

// Fills values_ in the order of spec.fields, so index i of values_, stored_ and controls_ always
// belongs to spec.fields[i].
EntryForm::EntryForm(RegisterTable& table, const EntrySpec& spec, bool lNew)
    : table_(table), spec_(spec), new_(lNew) {
    engine::WorkArea& area = table.area();
    for (const FormField& f : spec.fields) {
        const int pos = area.fieldPos(f.name);
        assert((pos != 0 || (f.initial && !f.stored)) &&
               "a field the table lacks needs an initial value and is not stored");
        Value v;
        // A field the table lacks (position 0) always takes this branch, and the assertion above
        // requires it to have initial, so blankOf is not reached for it.
        if (lNew || pos == 0) {
            v = f.initial ? f.initial() : blankOf(area.field(pos));
        } else {
            v = f.fromTable ? f.fromTable(area.get(pos)) : area.get(pos);
        }
        values_.push_back(v);
    }
    // The values as loaded, after fromTable, become the baseline that stored() answers and that
    // the default unique-key test compares against.
    stored_ = values_;
    // No control exists until a dialog is built; null entries tell set() and control() that
    // nothing is shown.
    controls_.assign(spec.fields.size(), nullptr);
}

// A linear search by name; every lookup made by value, stored, set and control goes through it.
int EntryForm::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < spec_.fields.size(); ++i) {
        if (spec_.fields[i].name == name) return static_cast<int>(i);
    }
    assert(false && "no such field in the form");
    return -1;
}

const Value& EntryForm::value(std::string_view name) const {
    return values_[static_cast<std::size_t>(indexOf(name))];
}

const Value& EntryForm::stored(std::string_view name) const {
    return stored_[static_cast<std::size_t>(indexOf(name))];
}

void EntryForm::set(std::string_view name, const Value& v) {
    const auto i = static_cast<std::size_t>(indexOf(name));
    values_[i] = v;
    // Between showings, or before a control has its window, only the value changes; the next
    // dialog reads it through its VarRef.
    if (controls_[i] && controls_[i]->hWnd) controls_[i]->Refresh();
}

TControl* EntryForm::control(std::string_view name) const {
    return controls_[static_cast<std::size_t>(indexOf(name))];
}

void EntryForm::markChanged() {
    if (dialog_) dialog_->lModify = true;
}

bool EntryForm::pressed(int id) const {
    return std::find(pressed_.begin(), pressed_.end(), id) != pressed_.end();
}

// Each refused save opens a fresh dialog over the same values_, so what was typed survives; a
// cancel ends the loop with false.
bool EntryForm::run() {
    for (;;) {
        if (!showOnce()) return false;
        if (save()) return true;
    }
}

// One showing of the dialog; answers whether it was confirmed.
bool EntryForm::showOnce() {
    TDialog dlg(spec_.templateName, new_ ? "Aggiungi" : "Modifica");
    dialog_ = &dlg;
    for (std::size_t i = 0; i < spec_.fields.size(); ++i) {
        const FormField& f = spec_.fields[i];
        // The accessors capture the index, not a reference to the element, and read and write
        // values_ directly, so the control edits the form's own value.
        VarRef var([this, i] { return values_[i]; }, [this, i](const Value& v) { values_[i] = v; });
        TControl* c = nullptr;
        switch (f.kind) {
            case Shown::Edit:
                c = TGet::ReDefine(f.control, dlg, var, f.picture);
                break;
            case Shown::Memo:
                c = TMultiGet::ReDefine(f.control, dlg, var);
                break;
            case Shown::Choice:
                c = TComboBox::ReDefine(f.control, dlg, var, f.items);
                break;
            case Shown::Check:
                c = TCheckBox::ReDefine(f.control, dlg, var);
                break;
            case Shown::Custom:
                assert(f.make && "a custom field makes its own control");
                c = f.make(dlg, var);
                break;
        }
        assert(c);
        controls_[i] = c;
        // The rule and the editable test receive the whole form, so they can look at other fields
        // as typed.
        if (f.valid) c->setValidRule([this, &f] { return f.valid(*this); });
        if (f.editable) c->bWhen = [this, &f] { return f.editable(*this); };
        // The change handler the control already has is kept and is called after the dialog is
        // marked modified.
        std::function<void()> own = c->bChange;
        c->bChange = [&dlg, own] {
            dlg.lModify = true;
            if (own) own();
        };
    }
    if (spec_.bind) spec_.bind(*this, dlg);
    int confirmedWith = 0;
    std::vector<int> confirm{ids::entry::kConfirm};
    confirm.insert(confirm.end(), spec_.confirmButtons.begin(), spec_.confirmButtons.end());
    bindClosing(dlg, confirm, ids::entry::kCancel, [&](int id) { confirmedWith = id; });
    const bool confirmed = dlg.Activate() == 1;
    // The dialog is destroyed when this function returns, so its pointer and every control pointer
    // are cleared, and set() and control() find nothing shown.
    dialog_ = nullptr;
    controls_.assign(spec_.fields.size(), nullptr);
    // A confirming button is recorded once, even across several refused showings; cancelling
    // records nothing.
    if (confirmed && confirmedWith != 0 && !pressed(confirmedWith)) {
        pressed_.push_back(confirmedWith);
    }
    return confirmed;
}

bool EntryForm::uniqueKeysFree() {
    engine::WorkArea& area = table_.area();
    for (const UniqueKey& k : spec_.save.uniqueKeys) {
        const bool changed =
            k.changed ? k.changed(*this) : value(k.field).text() != stored(k.field).text();
        // A new row tests every key; an edited row tests only the keys that changed.
        if (!new_ && !changed) continue;
        std::string key;
        if (k.key) {
            key = k.key(*this);
        } else {
            key = upperCased(value(k.field).text());
            // The text is padded with blanks or cut to the table field's width: "abc" in a field
            // of width 6 becomes "ABC   ".
            key.resize(static_cast<std::size_t>(area.field(area.fieldPos(k.field)).width), ' ');
        }
        if (table_.isDuplicate(k.order, key)) {
            // Whatever locks save has taken are released before the refusal is reported, and save
            // then returns false at once.
            table_.unlock();
            POPMSG(k.message, msg::kInfo);
            return false;
        }
    }
    return true;
}

// Disk check, rules, table lock, unique keys, append or row lock, write, flush, unlock.
bool EntryForm::save() {
    const SaveRules& rules = spec_.save;
    // The register's own check runs before any lock is taken, so a refusal there leaves nothing to
    // release.
    if (rules.check && !rules.check(*this)) return false;
    // diskFull has already told the operator why, and no lock is held yet.
    if (table_.diskFull()) return false;
    if (rules.lockTable) table_.lockTable();
    if (!uniqueKeysFree()) return false;
    if (rules.checkLocked && !rules.checkLocked(*this)) {
        table_.unlock();
        return false;
    }
    // The row is appended, or locked and re-read, only once every refusal point before this has
    // passed.
    if (new_) {
        table_.appendRow();
    } else {
        table_.lockCurrentForEdit();
    }
    engine::WorkArea& area = table_.area();
    if (rules.beforeWrite) rules.beforeWrite(*this, area);
    // Only stored fields are written, each converted by toTable when one is given.
    for (std::size_t i = 0; i < spec_.fields.size(); ++i) {
        const FormField& f = spec_.fields[i];
        if (f.stored) area.put(f.name, f.toTable ? f.toTable(values_[i]) : values_[i]);
    }
    // afterWrite runs after the unlock with the row current, so its work does not hold the row
    // lock.
    table_.commitAndUnlock();
    if (rules.afterWrite) rules.afterWrite(*this, area);
    return true;
}

bool runEntry(RegisterTable& table, const EntrySpec& spec, bool lNew) {
    // Editing without a current row returns false without building a form.
    if (!lNew && !table.hasRow()) return false;
    EntryForm form(table, spec, lNew);
    return form.run();
}

void bindClosing(TDialog& dlg, const std::vector<int>& confirm, int cancel,
                 const std::function<void(int id)>& onConfirm) {
    for (int id : confirm) {
        // onConfirm is copied into the handler so it outlives this call; it runs before the dialog
        // ends, which lets showOnce learn which button confirmed.
        TButton::ReDefine(id, dlg, [&dlg, id, onConfirm] {
            if (onConfirm) onConfirm(id);
            dlg.Cargo = 1;
            dlg.End(1);
        });
    }
    TButton::ReDefine(cancel, dlg, [&dlg] {
        dlg.Cargo = 2;
        dlg.End(2);
    });
    dlg.bValid = [&dlg] { return VALIDCLOSE(dlg, true); };
}

void markChanged(TDialog& dlg, TControl& control) {
    // Replaces any change handler the control had, whereas showOnce keeps it and chains it.
    control.bChange = [&dlg] { dlg.lModify = true; };
}

}  // namespace velt::registers
