// The birthday reminders: a walk of the customer table in name order, once per reminder,
// reading each customer's date of birth. The comparison ignores the year for today's birthdays;
// the ten-day reminder moves the date of birth back ten days within its own year, so a customer
// born on 1 March of a non-leap year is named every 19 February.
#include "app/birthdays.h"

#include "data/access.h"
#include "data/engine/work_area.h"
#include "util/failure.h"
#include "util/messages.h"

namespace velt {

namespace {

constexpr int kDaysAhead = 10;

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
    std::string names;
    try {
        ScopedTable table("CLIENTI", GETNEWALIAS());
        ORDADD("CLIENTI");
        engine::WorkArea& area = table.table();
        const int born = area.fieldPos("NATOIL");
        const int name = area.fieldPos("CLIENTE");
        for (area.goTop(); !area.eof(); area.skip(1)) {
            if (birthdayQualifies(area.get(born).date(), today, which)) {
                names += area.get(name).text() + ";";
            }
        }
    } catch (const Abandon&) {
        // The failure has been reported; what was collected is still shown.
    }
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
