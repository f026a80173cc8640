// The service search: criteria typed in the RICERCA dialog become one filtered view over the
// register's table, in the same date-and-time order, so that the list, its counts, the
// machine-busy test and the printed list all see only the matching services. Texts compare
// without regard to case, on the bytes of the fields as stored, so that a pass over a million
// services builds no values; the memo of the notes is read only for a service that has one.
// A period is handed over as a range of the order's keys, so that a short one reads only its
// own services. The customer's card code is looked up once per customer name during one
// search rather than once per service, which answers the same as asking for every row.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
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

using Condition = std::function<bool(engine::WorkArea&)>;

// Upper case of one Windows-1252 byte, as folded() makes it.
unsigned char foldedByte(unsigned char c) {
    const bool lower = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
    return lower ? static_cast<unsigned char>(c - 0x20) : c;
}

// A field's bytes equal an upper-cased text of the field's width, letter case aside.
bool equalsFolded(std::string_view bytes, const std::string& upper) {
    if (bytes.size() != upper.size()) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (foldedByte(static_cast<unsigned char>(bytes[i])) !=
            static_cast<unsigned char>(upper[i]))
            return false;
    }
    return true;
}

// A date field as "yyyymmdd", eight blanks for no date or an impossible one; a stored date that
// is a real day is its own text and is not decoded.
std::string_view storedDtos(engine::WorkArea& a, int pos, std::string& decoded) {
    const std::string_view bytes = a.fieldBytes(pos);
    const auto digits = [&](std::size_t from, std::size_t n) {
        int v = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            if (bytes[i] < '0' || bytes[i] > '9') return -1;
            v = v * 10 + (bytes[i] - '0');
        }
        return v;
    };
    if (bytes.size() == 8 && isValidYmd(digits(0, 4), digits(4, 2), digits(6, 2))) return bytes;
    decoded = a.get(pos).date().dtos();
    return decoded;
}

// The criteria of a search as conditions on the register's rows.
struct Conditions {
    std::vector<Condition> period;  // on the date, which leads the order's key
    std::vector<Condition> others;
    std::optional<std::string> low, high;  // the period as keys of the date-and-time order
};

Conditions conditionsOf(const ServiceSearch& c, engine::WorkArea& table) {
    Conditions all;
    const int date = table.fieldPos("DATA");
    if (!c.from.isEmpty()) {
        all.low = c.from.dtos();
        all.period.push_back([from = *all.low, date](engine::WorkArea& a) {
            std::string decoded;
            return storedDtos(a, date, decoded) >= from;
        });
    }
    if (!c.to.isEmpty()) {
        all.high = c.to.dtos();
        all.period.push_back([to = *all.high, date](engine::WorkArea& a) {
            std::string decoded;
            return storedDtos(a, date, decoded) <= to;
        });
    }
    if (!registers::blank(c.code)) {
        const std::string code = fitted(c.code, kCodeWidth);
        const int customer = table.fieldPos("CLIENTE");
        auto known = std::make_shared<std::unordered_map<std::string, bool>>();
        all.others.push_back([code, customer, known](engine::WorkArea& a) {
            const std::string name(a.fieldBytes(customer));
            auto it = known->find(name);
            if (it == known->end()) it = known->emplace(name, CODICE_(name) == code).first;
            return it->second;
        });
    }
    // The texts compared whole, in any letter case.
    const auto sameText = [&](const std::string& wanted, std::size_t width, const char* field) {
        if (registers::blank(wanted)) return;
        all.others.push_back([upper = folded(fitted(wanted, width)),
                              pos = table.fieldPos(field)](engine::WorkArea& a) {
            return equalsFolded(a.fieldBytes(pos), upper);
        });
    };
    sameText(c.customer, kCustomerWidth, "CLIENTE");
    sameText(c.type, kTypeWidth, "PRESTAZIO");
    sameText(c.machine, kMachineWidth, "MACCHINA");
    // The notes text anywhere in the memo, in any letter case; a service without notes has no
    // memo to read.
    const std::string notes = folded(trimmed(c.notes));
    if (!notes.empty()) {
        all.others.push_back([notes, pos = table.fieldPos("NOTE")](engine::WorkArea& a) {
            return folded(a.get(pos).text()).find(notes) != std::string::npos;
        });
    }
    return all;
}

// Every condition of the list holds; null when the list is empty.
Condition allOf(std::vector<Condition> conditions) {
    if (conditions.empty()) return nullptr;
    return [conditions = std::move(conditions)](engine::WorkArea& a) {
        for (const Condition& holds : conditions) {
            if (!holds(a)) return false;
        }
        return true;
    };
}

}  // namespace

bool searchServices(registers::RegisterTable& table, const ServiceSearch& criteria) {
    Conditions c = conditionsOf(criteria, table.area());
    if (c.period.empty() && c.others.empty()) return false;
    // The order's key begins with the date: within a period's keys only the other criteria are
    // left to test.
    std::vector<Condition> every = c.period;
    every.insert(every.end(), c.others.begin(), c.others.end());
    table.setView(allOf(std::move(every)), c.low, c.high, allOf(std::move(c.others)));
    return true;
}

void RICERCA(registers::RegisterTable& table) {
    ServiceSearch c;
    c.code = std::string(kCodeWidth, ' ');
    c.customer = std::string(kCustomerWidth, ' ');
    c.notes = std::string(kNotesWidth, ' ');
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
        searchServices(table, c);
    }
}

}  // namespace velt::services
