// The birthday reminders shown once per start, after the tables have been brought up to date:
// the customers whose birthday is today, then those whose birthday is in ten days. Each shows
// one information box with the names in name order, or nothing when no customer qualifies.
#pragma once

#include <string>

#include "util/date.h"

namespace velt {

// Which reminder: today's birthdays, or those ten days ahead.
enum class Birthdays { Today, InTenDays };

// Whether a customer born on `born` is named by the reminder on `today`. Ten days ahead is
// counted back from the birthday in the year of birth, so it follows that year's calendar.
bool birthdayQualifies(Date born, Date today, Birthdays which);

// The names of the qualifying customers, each as stored (40 characters) followed by ";", in
// name order. A read failure half-way ends the walk with the names found until then.
std::string birthdayList(Date today, Birthdays which);

// The information box of one reminder on `today`; none when the list is empty.
void showBirthdays(Date today, Birthdays which);

// "I seguenti clienti compiono gli anni oggi:" with today's names.
void COMPLEANNI();
// "I seguenti clienti compiono gli anni tra 10 giorni:" with the names ten days ahead.
void COMPL10();

}  // namespace velt
