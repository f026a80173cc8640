// The service register: PRESTAZI in its date-and-time order in a work area of its own, opened
// on the most recent service, with the counts in its title. Deleting a service first gives its
// vouchers and minutes back, so that a failure on the way leaves the row (and what it holds)
// rather than losing the moves. The machine-busy test walks the key range of one date and time
// on the register's active order, so a search view narrows it as it narrows the list.
#include "services/service_register.h"

#include <utility>

#include "app/config/settings.h"
#include "registers/register.h"
#include "services/accounting.h"
#include "services/services.h"
#include "util/current_user.h"
#include "util/failure.h"
#include "util/format.h"

namespace velt {

namespace {

std::function<void(const std::string&)>& customerRegister() {
    static std::function<void(const std::string&)> open;
    return open;
}

std::string dateCell(engine::WorkArea& a) {
    const Date d = a.get("DATA").date();
    return d.isEmpty() ? std::string(8, ' ') : d.toString();
}

}  // namespace

void setCustomerRegister(std::function<void(const std::string& cCustomer)> open) {
    customerRegister() = std::move(open);
}

namespace services {

using registers::Align;
using registers::RegisterTable;

std::string fitted(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

std::string serviceTitle(RegisterTable& table) {
    return "Prestazioni - " + std::to_string(table.shownCount()) + " di " +
           std::to_string(table.totalCount());
}

bool INUSO(RegisterTable& table, const Date& dDate, const std::string& cTime,
           const std::string& cMachine, bool lNew) {
    engine::WorkArea& a = table.area();
    const std::uint32_t noted = table.hasRow() ? a.recno() : 0;
    const std::string machine = fitted(cMachine, kMachineWidth);
    const std::string key = dDate.dtos() + fitted(cTime, 5);
    const std::optional<std::string> low = a.rangeLow(), high = a.rangeHigh();
    a.setRange(key, key);
    const int pos = a.fieldPos("MACCHINA");
    bool clash = false;
    for (a.goTop(); !a.eof() && !clash; a.skip(1)) {
        clash = a.get(pos).text() == machine && (lNew || a.recno() != noted);
    }
    a.setRange(low, high);
    a.goTop();
    if (noted != 0) a.goTo(noted);
    return clash;
}

bool giveBackCurrent(RegisterTable& table) {
    engine::WorkArea& a = table.area();
    const std::string customer = a.get("CLIENTE").text();
    const std::string machine = a.get("MACCHINA").text();
    const double price = a.get("PREZZO").num();
    const double minutes = a.get("MINUTI").num();
    if (a.get("ABBONAM").logical()) AGGABB(customer, price);
    AGGMAC(machine, minutes);
    return true;
}

void openCustomerRegister(const std::string& cCustomer) {
    if (customerRegister()) customerRegister()(cCustomer);
}

}  // namespace services

void PRESTAZIONI() {
    using registers::Align;
    try {
        ConfigScope settings = LoadConfig();
        registers::RegisterTable table("PRESTAZI", {"PRESTAZI"});
        table->goBottom();
        registers::RegisterSpec spec;
        spec.templateName = "PRESTAZIONI";
        spec.title = [&] { return services::serviceTitle(table); };
        spec.columns = {
            {"DATA", 70, Align::Left, dateCell},
            {"ORA", 40, Align::Centre, registers::cellOf("ORA")},
            {"CLIENTE", 200, Align::Left, registers::cellOf("CLIENTE")},
            {"PRESTAZIONE", 120, Align::Left, registers::cellOf("PRESTAZIO")},
            {"MACCHINA", 120, Align::Left, registers::cellOf("MACCHINA")},
            {"MIN", 30, Align::Right,
             [](engine::WorkArea& a) { return NSTR(a.get("MINUTI").number()); }},
            {"PREZZO", 66, Align::Right,
             [](engine::WorkArea& a) { return ENSTR(a.get("PREZZO").number()); }},
            {"", 0, Align::Left, nullptr},
        };
        spec.entry = [&](bool lNew) { services::PRESTAZ(table, lNew); };
        spec.canModify = isAdministrator;
        spec.canDelete = isAdministrator;
        spec.beforeDelete = [&] { return services::giveBackCurrent(table); };
        spec.extraButtons = {
            {.id = ids::prestazioni::kSearch,
             .action = [&] { services::RICERCA(table); },
             .when = isAdministrator,
             .needsRow = false},
            {.id = ids::prestazioni::kPrint,
             .action = [&] { services::STAMPA(table); },
             .needsRow = false},
        };
        registers::runRegister(table, spec);
    } catch (const Abandon&) {
        // The register's recovery point: its table is closed on the way out.
    }
}

}  // namespace velt
