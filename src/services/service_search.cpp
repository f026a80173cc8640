// The service search: criteria typed in the RICERCA dialog become one filtered view over the
// register's table, in the same date-and-time order, so that the list, its counts, the
// machine-busy test and the printed list all see only the matching services. Texts compare
// without regard to case; the customer's card code is looked up once per customer name during
// one search rather than once per service, which answers the same as asking for every row.
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "registers/register.h"
#include "services/accounting.h"
#include "services/customer_lookups.h"
#include "services/customer_picker.h"
#include "services/service_register.h"
#include "ui/buttons.h"
#include "ui/combobox.h"
#include "ui/get.h"
#include "ui/valid.h"

namespace velt::services {

namespace {

namespace id = ids::ricerca;

constexpr std::size_t kNotesWidth = 20;

// Upper case of the letters of Windows-1252 that have one (a-z and the accented ones).
std::string folded(std::string text) {
    for (char& ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            ch = static_cast<char>(c - 0x20);
    }
    return text;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct Criteria {
    Date from, to;
    std::string code = std::string(kCodeWidth, ' ');
    std::string customer = std::string(kCustomerWidth, ' ');
    std::string type, machine;
    std::string notes = std::string(kNotesWidth, ' ');
};

using Condition = std::function<bool(engine::WorkArea&)>;

// One condition for each criterion that is not empty.
std::vector<Condition> conditionsOf(const Criteria& c) {
    std::vector<Condition> all;
    if (!c.from.isEmpty()) {
        const std::string from = c.from.dtos();
        all.push_back([from](engine::WorkArea& a) { return a.get("DATA").date().dtos() >= from; });
    }
    if (!c.to.isEmpty()) {
        const std::string to = c.to.dtos();
        all.push_back([to](engine::WorkArea& a) {
            const std::string d = a.get("DATA").date().dtos();
            return d <= to;
        });
    }
    if (!registers::blank(c.code)) {
        const std::string code = fitted(c.code, kCodeWidth);
        auto known = std::make_shared<std::unordered_map<std::string, std::string>>();
        all.push_back([code, known](engine::WorkArea& a) {
            const std::string customer = a.get("CLIENTE").text();
            auto it = known->find(customer);
            if (it == known->end()) it = known->emplace(customer, CODICE_(customer)).first;
            return it->second == code;
        });
    }
    if (!registers::blank(c.customer)) {
        const std::string customer = folded(fitted(c.customer, kCustomerWidth));
        all.push_back([customer](engine::WorkArea& a) {
            return folded(a.get("CLIENTE").text()) == customer;
        });
    }
    if (!registers::blank(c.type)) {
        const std::string type = folded(fitted(c.type, kTypeWidth));
        all.push_back(
            [type](engine::WorkArea& a) { return folded(a.get("PRESTAZIO").text()) == type; });
    }
    if (!registers::blank(c.machine)) {
        const std::string machine = folded(fitted(c.machine, kMachineWidth));
        all.push_back(
            [machine](engine::WorkArea& a) { return folded(a.get("MACCHINA").text()) == machine; });
    }
    const std::string notes = folded(trimmed(c.notes));
    if (!notes.empty()) {
        all.push_back([notes](engine::WorkArea& a) {
            return folded(a.get("NOTE").text()).find(notes) != std::string::npos;
        });
    }
    return all;
}

// The view over the register's table: the services every condition accepts.
void applySearch(registers::RegisterTable& table, const Criteria& criteria) {
    std::vector<Condition> conditions = conditionsOf(criteria);
    if (conditions.empty()) return;
    // The order's key begins with the date: a period limits the keys that need reading.
    std::optional<std::string> low, high;
    if (!criteria.from.isEmpty()) low = criteria.from.dtos();
    if (!criteria.to.isEmpty()) high = criteria.to.dtos();
    table.setView(
        [conditions = std::move(conditions)](engine::WorkArea& a) {
            for (const Condition& holds : conditions) {
                if (!holds(a)) return false;
            }
            return true;
        },
        low, high);
}

}  // namespace

void RICERCA(registers::RegisterTable& table) {
    Criteria c;
    TDialog dlg("RICERCA");
    TGet::ReDefine(id::kFrom, dlg, c.from);
    TGet::ReDefine(id::kTo, dlg, c.to);
    TGet::ReDefine(id::kCode, dlg, c.code, "9999999999999");
    TGet* customer = TGet::ReDefine(id::kCustomer, dlg, c.customer);
    bindCustomerPicker(dlg, *customer, id::kPicker);
    TComboBox::ReDefine(id::kType, dlg, c.type, ATIPIPRE());
    TComboBox::ReDefine(id::kMachine, dlg, c.machine, AMACCHINE());
    TGet::ReDefine(id::kNotes, dlg, c.notes);
    bool all = false;
    TButton::ReDefine(id::kConfirm, dlg, [&] {
        dlg.Cargo = 1;
        dlg.End(1);
    });
    TButton::ReDefine(id::kCancel, dlg, [&] { dlg.End(2); });
    TButton::ReDefine(id::kAll, dlg, [&] {
        all = true;
        dlg.End(2);
    });
    dlg.bValid = [&dlg] { return VALIDCLOSE(dlg, false); };
    const int result = dlg.Activate();
    if (all) {
        if (table.hasView()) {
            table.clearView();
        } else {
            table->goTop();
        }
    } else if (result == 1) {
        applySearch(table, c);
    }
}

}  // namespace velt::services
