// Helpers of the customer tests: the current row of the register on screen, the combo boxes of
// a dialog, and customers with subscriptions in the tables.
#pragma once

#include <QComboBox>
#include <string>

#include "data/engine/work_areas.h"
#include "registers/register_test_support.h"
#include "util/current_user.h"

namespace velt::test {

// The name of the customer current in the register now shown (its table is current).
inline std::string currentName() {
    engine::WorkArea& area = engine::WorkAreas::current();
    if (area.eof()) return "<eof>";
    std::string name = area.get("CLIENTE").text();
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// Chooses an entry of a drop-down list as the operator does.
inline void choose(QComboBox* box, const char* entry) {
    const QString wanted = QString::fromStdString(cp1252ToUtf8(entry));
    int at = -1;
    for (int i = 0; i < box->count() && at < 0; ++i) {
        if (box->itemText(i).trimmed() == wanted) at = i;
    }
    ASSERT_GE(at, 0) << entry;
    box->setCurrentIndex(at);
    Q_EMIT box->activated(at);
    QApplication::processEvents();
}

inline QComboBox* comboOf(QDialog* dlg) {
    return dlg->findChild<QComboBox*>();
}

// Text of a read-only field (the totals).
inline std::string textOf(QDialog* dlg, int nth) {
    return shown(fields(dlg)[static_cast<std::size_t>(nth)]);
}

// A customer row with its code.
inline Row customer(const char* code, const char* name) {
    return {{"CODICE", Value(std::string(code))}, {"CLIENTE", Value(std::string(name))}};
}

class CustomerTest : public RegisterTest {
  protected:
    void TearDown() override {
        resetCurrentUser();
        RegisterTest::TearDown();
    }
};

}  // namespace velt::test
