// A small salon for the service register's tests: two service types, two machines, three
// customers (one with a 10 % discount and a card code, one whose name begins another's), one
// subscription of 10 vouchers, a voucher worth 10; and helpers that drive the register and the
// entry form through their real dialogs.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <string>

#include "registers/register_test_support.h"
#include "services/service_register.h"
#include "services/services.h"
#include "util/current_user.h"

namespace velt::test {

inline const Date kDay = Date::fromYmd(2026, 3, 14);
inline const std::string kRossiCode = "8001234567890";
inline const std::string kBianchiCode = "8005555555555";

// Form fields in template order (edit fields and memos).
enum FormField {
    kDate,
    kTime,
    kCode,
    kCustomer,
    kBirth,
    kPhototype,
    kCustNotes,
    kMinutes,
    kPrice,
    kNotes
};
// Form lists in template order.
enum FormList { kType, kMachine };

inline std::string fit(const std::string& text, std::size_t width) {
    std::string s = text;
    s.resize(width, ' ');
    return s;
}

class ServiceTest : public RegisterTest {
  protected:
    void SetUp() override {
        RegisterTest::SetUp();
        resetCurrentUser();
        addRows("TIPIPRE", {{{"TIPO", "LETTINO"}, {"MINUTI", 12}, {"PREZZO", 15.0}},
                            {{"TIPO", "DOCCIA SOLARE"}, {"MINUTI", 8}, {"PREZZO", 10.0}}});
        machines_ =
            addRows("MACCHINE", {{{"MACCHINA", "SOLE 1"}, {"DURATA", 500}, {"RESIDUI", 1000}},
                                 {{"MACCHINA", "SOLE 2"}, {"DURATA", 500}, {"RESIDUI", 500}}});
        addRows(
            "CLIENTI",
            {{{"CODICE", "         1"},
              {"CLIENTE", "ROSSI MARIO"},
              {"BARRE", kRossiCode},
              {"SCONTO", 10},
              {"NATOIL", Date::fromYmd(1980, 5, 2)},
              {"FOTOTIPO", "III"},
              {"NOTE", "Pelle chiara  \r\n"}},
             {{"CODICE", "         2"}, {"CLIENTE", "ROSSI MARIOLINA"}, {"BARRE", "8009999999999"}},
             {{"CODICE", "         3"}, {"CLIENTE", "BIANCHI ANNA"}, {"BARRE", kBianchiCode}}});
        packs_ = addRows("ABBONAM", {{{"CLIENTE", "         1"},
                                      {"DATA", Date::fromYmd(2026, 1, 10)},
                                      {"BUONI", 10},
                                      {"RESIDUI", 10}}});
    }
    void TearDown() override {
        resetCurrentUser();
        RegisterTest::TearDown();
    }

    // A stored service; answers its record number.
    static std::uint32_t addService(const Date& day, const char* time, const char* customer,
                                    const char* machine, double minutes, double price,
                                    bool paid = false, const char* notes = "",
                                    const char* type = "LETTINO") {
        return addRows("PRESTAZI", {{{"DATA", day},
                                     {"ORA", std::string(time)},
                                     {"CLIENTE", std::string(customer)},
                                     {"PRESTAZIO", std::string(type)},
                                     {"MACCHINA", std::string(machine)},
                                     {"MINUTI", minutes},
                                     {"PREZZO", price},
                                     {"ABBONAM", paid},
                                     {"NOTE", std::string(notes)}}})[0];
    }

    double vouchersLeft() const { return fieldOf("ABBONAM", packs_[0], "RESIDUI").num(); }
    double minutesLeft(int machine) const {
        return fieldOf("MACCHINE", machines_[static_cast<std::size_t>(machine)], "RESIDUI").num();
    }

    std::vector<std::uint32_t> machines_, packs_;
};

inline std::vector<QComboBox*> lists(QDialog* dlg) {
    std::vector<QComboBox*> found;
    for (QObject* child : dlg->children()) {
        if (auto* c = qobject_cast<QComboBox*>(child)) found.push_back(c);
    }
    return found;
}

// Chooses the item whose text, trailing blanks aside, is `text`, as a click on it does.
inline void choose(QComboBox* list, const std::string& text) {
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i).trimmed() == QString::fromStdString(text)) {
            list->setFocus();
            list->setCurrentIndex(i);
            emit list->activated(i);
            QApplication::processEvents();
            return;
        }
    }
    ADD_FAILURE() << "no item " << text;
}

inline QCheckBox* checkBox(QDialog* dlg) {
    return dlg->findChild<QCheckBox*>();
}

// Types a card code into "Codice:" and presses Enter, as a bar-code reader does.
inline void readCode(QDialog* entry, const std::string& code) {
    auto f = fields(entry);
    typeInto(f[kCode], code.c_str());
    QTest::keyClick(f[kCode], Qt::Key_Return);
    QApplication::processEvents();
}

}  // namespace velt::test
