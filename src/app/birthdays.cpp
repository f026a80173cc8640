// The birthday reminders: a read of the customer table front to back, once per reminder,
// reading each customer's date of birth. The comparison ignores the year for today's birthdays;
// the ten-day reminder moves the date of birth back ten days within its own year, so a customer
// born on 1 March of a non-leap year is named every 19 February.
#include "app/birthdays.h"

#include <strings.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

#include "customers/customer_lookup.h"
#include "data/engine/dbf_file.h"
#include "data/engine/field_codec.h"
#include "data/engine/work_areas.h"
#include "util/failure.h"
#include "util/messages.h"
#include "util/prompt.h"

namespace velt {

namespace {

constexpr int kDaysAhead = 10;
// Rows read at a time: 64 KiB or so of customers.
constexpr std::uint32_t kRowsPerRead = 256;

const char* heading(Birthdays which) {
    return which == Birthdays::Today ? "I seguenti clienti compiono gli anni oggi:;;"
                                     : "I seguenti clienti compiono gli anni tra 10 giorni:;;";
}

}  // namespace

bool birthdayQualifies(Date born, Date today, Birthdays which) {
    if (born.isEmpty() || today.isEmpty()) return false;
    const Date reminded = which == Birthdays::Today ? born : born - kDaysAhead;
    return reminded.month() == today.month() && reminded.day() == today.day();
}

std::string birthdayList(Date today, Birthdays which) {
    // The table is read front to back a run of rows at a time (a walk of the name order would
    // read each row apart), and the few rows that qualify are then put in name order as the name
    // index orders them: upper-cased name, then row number. Deleted rows are passed over.
    struct Found {
        std::string key;
        std::uint32_t recno;
        std::string name;
    };
    std::vector<Found> found;
    try {
        engine::DbfFile table;
        table.open(engine::tablePath("CLIENTI"), true, true);
        const engine::FieldInfo* born = nullptr;
        const engine::FieldInfo* name = nullptr;
        for (const engine::FieldInfo& f : table.fields()) {
            if (strcasecmp(f.name.c_str(), "NATOIL") == 0) born = &f;
            if (strcasecmp(f.name.c_str(), "CLIENTE") == 0) name = &f;
        }
        assert(born && name && "the customer table has its name and date of birth");
        const auto length = static_cast<std::size_t>(table.rowLength());
        std::string rows;
        for (std::uint32_t first = 1; first <= table.rowCount(); first += kRowsPerRead) {
            if (first > 1) prompt().processEvents();  // a slow shared folder keeps the window alive
            const std::uint32_t count = std::min(kRowsPerRead, table.rowCount() - first + 1);
            table.readRows(first, count, rows);
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::string_view row = std::string_view(rows).substr(i * length, length);
                if (row[0] == '*') continue;
                const Value birth = engine::decodeField(*born, row.substr(born->offset, 8));
                if (!birthdayQualifies(birth.date(), today, which)) continue;
                std::string text(row.substr(name->offset, name->width));
                found.push_back({customerNameKey(text), first + i, std::move(text)});
            }
        }
    } catch (const Abandon&) {
        // The failure has been reported; what was collected is still shown.
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.key != b.key ? a.key < b.key : a.recno < b.recno;
    });
    std::string names;
    for (const Found& f : found) names += f.name + ";";
    return names;
}

void showBirthdays(Date today, Birthdays which) {
    const std::string names = birthdayList(today, which);
    if (names.empty()) return;
    POPMSG(std::string(heading(which)) + names, msg::kInfo);
}

void COMPLEANNI() {
    showBirthdays(Date::today(), Birthdays::Today);
}

void COMPL10() {
    showBirthdays(Date::today(), Birthdays::InTenDays);
}

}  // namespace velt
