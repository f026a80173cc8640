// The pieces of the service register shared by its register dialog, entry form and search:
// each works on the register's own open table.
#pragma once

#include <string>

#include "registers/register_table.h"
#include "util/date.h"

namespace velt::services {

// Texts of the register's messages.
inline constexpr const char* kMachineBusy = "Macchina gi\xE0 impegnata nella data e ora indicata.";
inline constexpr const char* kMinutesShort =
    "Minuti residui macchina insufficienti. Proseguo ugualmente?";
inline constexpr const char* kVouchersShort =
    "Buoni residui abbonamenti cliente insufficienti. Proseguo ugualmente?";

// Widths of the service fields that names are cut to.
inline constexpr std::size_t kTypeWidth = 12;
inline constexpr std::size_t kMachineWidth = 15;
inline constexpr std::size_t kCustomerWidth = 40;
inline constexpr std::size_t kCodeWidth = 13;

// "Prestazioni - n di m": the services the list shows, of every service in the table.
std::string serviceTitle(registers::RegisterTable& table);

// `INUSO`: another service of the active order at that date and time uses the machine (the
// name padded to 15 characters, compared exactly, blank included). The service being changed
// (the current row, when not `lNew`) does not count. The current row and range are kept.
bool INUSO(registers::RegisterTable& table, const Date& dDate, const std::string& cTime,
           const std::string& cMachine, bool lNew);

// The vouchers (when paid by subscription) and minutes of the current service given back; the
// delete hook of the register, run before the row is marked deleted.
bool giveBackCurrent(registers::RegisterTable& table);

// `PRESTAZ`: the entry form of a new service or of the current one.
void PRESTAZ(registers::RegisterTable& table, bool lNew);

// `RICERCA`: the search dialog; sets, replaces or removes the register's view.
void RICERCA(registers::RegisterTable& table);
// The criteria of a service search, as typed in its dialog; an empty one is not applied.
struct ServiceSearch {
    Date from, to;
    std::string code, customer, type, machine, notes;
};
// What "&Conferma" of the search does: a view of the services that meet every criterion given,
// in date-and-time order, replacing an earlier one; false, and nothing changed, when no
// criterion is given.
bool searchServices(registers::RegisterTable& table, const ServiceSearch& criteria);
// `STAMPA`: the printed list of the register's services, in its order and current view, with
// the total of the prices, shown in the print preview.
void STAMPA(registers::RegisterTable& table);

// The customer register opened from the form (nothing when the application installed none).
void openCustomerRegister(const std::string& cCustomer);

// Text cut or padded with blanks to a width.
std::string fitted(std::string text, std::size_t width);

}  // namespace velt::services
