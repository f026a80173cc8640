// The register dialog over a work area of its own. The browse reads the work area through its
// own source, so ranges and views set on the table show without the dialog knowing of them.
#include "registers/register_dialog.h"

#include <cmath>
#include <cstdio>

#include "ui/browse_workarea.h"
#include "ui/buttons.h"
#include "ui/control_ids.h"
#include "ui/valid.h"
#include "util/failure.h"
#include "util/messages.h"
#include "util/prompt.h"

namespace velt::registers {

namespace {

// Maps an alignment to the form the browse takes for a column's justification: true for right, the
// string C for centred, false for left and any other value.
std::variant<bool, std::string> justification(Align align) {
    switch (align) {
        case Align::Right:
            return true;
        case Align::Centre:
            return std::string("C");
        case Align::Left:
        default:
            return false;
    }
}

}  // namespace

void runRegister(RegisterTable& table, const RegisterSpec& spec) {
    TDialog dlg(spec.templateName);
    TWBrowse* list = nullptr;
    bool abandoned = false;
    // Runs after every guarded action that did not fail: the register's own hook first, then the
    // title, then the redraw around the current row.
    const auto after = [&] {
        if (spec.afterPress) spec.afterPress();
        if (spec.title) dlg.SetText(spec.title());
        if (list) list->Stabilize();
    };
    // Every action runs here: a failure abandoned inside it closes the register.
    const auto guarded = [&](const std::function<void()>& action) {
        // The action is copied into the handler; everything else is captured by reference and
        // lives until Activate below returns.
        return [&, action] {
            // Once a failure has been abandoned, any press that reaches the dialog before it
            // closes does nothing.
            if (abandoned) return;
            try {
                action();
                after();
            } catch (const Abandon&) {
                // after() is skipped for the failed action; ending with 2 closes the register as
                // the close button does.
                abandoned = true;
                dlg.End(2);
            }
        };
    };
    // The spec's rule is asked only when there is a current row.
    const auto canModify = [&] { return table.hasRow() && (!spec.canModify || spec.canModify()); };
    const auto canDelete = [&] { return table.hasRow() && (!spec.canDelete || spec.canDelete()); };
    // The same handler serves the button and the double click, and it checks canModify itself
    // because the double click has no enabled rule of its own.
    const auto modify = guarded([&] {
        if (canModify()) spec.entry(false);
    });

    BrowseParams params;
    // The widths come only from the columns, one for each header.
    params.aColSizes.clear();
    for (const RegisterColumn& c : spec.columns) {
        params.aHeaders.push_back(c.header);
        params.aColSizes.push_back(c.width);
    }
    params.bLine = [&table, &spec] {
        BrowseLine line;
        for (const RegisterColumn& c : spec.columns) {
            // Each cell reads whichever row is current in the table's work area when the line is
            // built; a column without a cell gives an empty string.
            line.emplace_back(c.cell ? c.cell(table.area()) : std::string());
        }
        return line;
    };
    params.bLDblClick = [modify](int, int) { modify(); };
    list = TWBrowse::ReDefine(ids::registers::kList, dlg, params);
    for (const RegisterColumn& c : spec.columns) list->aJustify.push_back(justification(c.align));
    list->SetSource(workAreaSource(table.alias()));

    // Closing is not guarded: it runs no action and skips after().
    TButton::ReDefine(ids::registers::kClose, dlg, [&] { dlg.End(2); });
    TButton::ReDefine(ids::registers::kAdd, dlg, guarded([&] { spec.entry(true); }));
    TButton::ReDefine(ids::registers::kModify, dlg, modify)->bWhen = canModify;
    TButton::ReDefine(ids::registers::kDelete, dlg, guarded([&] {
                          if (canDelete()) deleteRow(table, spec.beforeDelete);
                      }))
        ->bWhen = canDelete;
    for (const RegisterButton& b : spec.extraButtons) {
        TButton* button = TButton::ReDefine(b.id, dlg, guarded(b.action));
        // A button with neither needsRow nor when keeps the enabled state it already has.
        const bool needsRow = b.needsRow;
        const std::function<bool()> when = b.when;
        if (needsRow || when) {
            button->bWhen = [&table, needsRow, when] {
                return (!needsRow || table.hasRow()) && (!when || when());
            };
        }
    }
    if (spec.bind) spec.bind(dlg, *list);
    if (spec.title) dlg.SetText(spec.title());
    dlg.bValid = [&] { return VALIDCLOSE(dlg, false); };
    dlg.Activate();
}

bool deleteRow(RegisterTable& table, const std::function<bool()>& beforeDelete) {
    if (!table.hasRow()) {
        prompt().beep(440, 55);
        return false;
    }
    if (!POPMSG(std::string("Confermi la cancellazione?"), msg::kOkCancel).logical()) return false;
    if (beforeDelete) {
        // beforeDelete may move the table or make another work area current, so the row number is
        // noted and the delete hits the row the operator confirmed.
        const std::uint32_t recno = table->recno();
        const bool go = beforeDelete();
        // The work area is made current and repositioned whether the hook accepted or refused.
        table.select();
        table->goTo(recno);
        if (!go) return false;
    }
    table.deleteCurrent();
    return true;
}

std::string plainNumber(double value) {
    char text[32];
    // llround rounds halves away from zero: 2.5 gives "3", -2.5 gives "-3", 1234.4 gives "1234";
    // 32 characters hold any long long with its sign.
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(std::llround(value)));
    return text;
}

}  // namespace velt::registers
