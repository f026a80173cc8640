// The demo folder is written as the program writes its tables: each table created with its
// catalogue fields (DBGEN), rows appended with DBAPP, then the archive maintenance builds the
// seven index files, so that the start-up check finds nothing to do and shows nothing.
#include "data/veltdb/demo_command.h"

#include <filesystem>

#include "app/config/settings.h"
#include "data/access.h"
#include "data/catalogue.h"
#include "data/engine/settings.h"
#include "data/engine/work_areas.h"
#include "data/maintenance.h"
#include "data/veltdb/command_support.h"
#include "util/cp1252.h"
#include "util/prompt.h"

namespace velt::veltdb {
namespace {

// Table texts are stored in CP1252, so every UTF-8 text of the demo passes through here. Codes,
// postcodes, provinces and other plain ASCII values go in as they are.
Value text(const std::string& utf8) {
    return Value(utf8ToCp1252(utf8));
}

// Money is stored as a decimal amount: 4500 cents becomes 45.0, and the voucher's 500 cents
// becomes 5.0.
Value money(std::int64_t cents) {
    return Value(static_cast<double>(cents) / 100);
}

// Appends one row per item to the catalogue table `name`, filled by `fill` on the current work
// area, and closes the table.
template <class Item, class Fill>
void appendRows(const std::string& name, const std::vector<Item>& items, Fill fill) {
    // All of `items` go into the one table opened here. After the loop the area is flushed and its
    // locks are released before DBCLOSE.
    DBOPEN(true, name, {}, false);
    engine::WorkArea& area = engine::WorkAreas::current();
    for (const Item& item : items) {
        // DBAPP adds the row that `fill` then fills in. Fields that `fill` does not put are left
        // as DBAPP made them.
        DBAPP();
        fill(area, item);
    }
    area.flush();
    area.unlockAll();
    DBCLOSE();
}

// A missing folder counts as empty, and an existing plain file is refused with an error. If
// is_empty fails it yields false, so a folder that cannot be read is refused as not empty.
bool isEmptyOrMissing(const std::string& folder) {
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return true;
    if (!std::filesystem::is_directory(folder, ec))
        throw CommandError(folder + " esiste e non \xC3\xA8 una cartella");
    return std::filesystem::is_empty(folder, ec);
}

}  // namespace

// The steps run in a fixed order: check and create the folder, enter it, set the settings and
// prompt, save the configuration, create all catalogue tables empty, append the rows, and only
// then run the maintenance. That way the index files are built over the complete data.
void writeDemoSalon(const DemoSalon& salon, const std::string& folder) {
    if (!isEmptyOrMissing(folder))
        throw CommandError("la cartella " + folder +
                           " non \xC3\xA8 vuota: il salone dimostrativo va in una cartella nuova");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw CommandError("impossibile creare la cartella " + folder + ": " + ec.message());
    InFolder in(folder);
    // Resetting to default Settings keeps choices made earlier in this process out of the demo
    // files.
    engine::settings() = engine::Settings();  // the program's: upper-case names, ".DBT" memos
    ScriptedPrompt quiet;                     // the maintenance's wait box goes nowhere
    ScopedPrompt usePrompt(quiet);

    {
        // The braces end this ConfigScope right after SAVEINI, before any table is touched.
        ConfigScope settings;
        // The voucher value saved here is the divisor makeDemoSalon used to count vouchers per
        // service, so the stored residuals agree with it.
        SETCFG("CFG_PREZZO", Value(money(salon.voucherCents)));
        SAVEINI("CFG_*", kConfigFile);
    }
    // Every catalogue table is created empty, with its own field list, before any row goes in. A
    // table the demo puts no rows into still exists with its fields.
    for (const CatalogueTable& table : catalogue()) DBGEN(table.name, table.fields);

    appendRows("TIPIPRE", salon.serviceTypes, [](engine::WorkArea& a, const DemoServiceType& t) {
        a.put("TIPO", text(t.name));
        a.put("MINUTI", Value(t.minutes));
        a.put("PREZZO", money(t.cents));
    });
    appendRows("TIPIABB", salon.subscriptionTypes,
               [](engine::WorkArea& a, const DemoSubscriptionType& t) {
                   a.put("TIPO", text(t.name));
                   a.put("BUONI", Value(t.vouchers));
                   a.put("PREZZO", money(t.cents));
               });
    appendRows("MACCHINE", salon.machines, [](engine::WorkArea& a, const DemoMachine& m) {
        a.put("MACCHINA", text(m.name));
        a.put("DURATA", Value(m.hours));
        a.put("RESIDUI", Value(static_cast<double>(m.minutesLeft)));
        a.put("NOTE", text(m.note));
    });
    appendRows("CLIENTI", salon.customers, [](engine::WorkArea& a, const DemoCustomer& c) {
        a.put("CODICE", Value(c.code));
        a.put("CLIENTE", text(c.name));
        a.put("INDIRIZZO", text(c.address));
        a.put("CITTA", text(c.town));
        a.put("CAP", Value(c.postcode));
        a.put("PROVINCIA", Value(c.province));
        a.put("NATOIL", Value(c.born));
        a.put("TELEFONO", text(c.phone));
        a.put("FOTOTIPO", Value(c.phototype));
        a.put("SCONTO", Value(c.discount));
        a.put("BARRE", Value(c.card));
        a.put("EMAIL", text(c.email));
        a.put("NOTE", text(c.note));
    });
    appendRows("ABBONAM", salon.subscriptions, [](engine::WorkArea& a, const DemoSubscription& s) {
        // Subscriptions refer to the customer by code, while services carry the customer's name.
        a.put("CLIENTE", Value(s.customerCode));
        a.put("DATA", Value(s.date));
        a.put("TIPO", text(s.type));
        a.put("BUONI", Value(s.vouchers));
        a.put("RESIDUI", Value(s.left));
        a.put("PREZZO", money(s.cents));
        a.put("NOTE", text(s.note));
    });
    appendRows("PRESTAZI", salon.services, [](engine::WorkArea& a, const DemoService& s) {
        a.put("DATA", Value(s.date));
        a.put("ORA", Value(s.time));
        a.put("CLIENTE", text(s.customer));
        a.put("PRESTAZIO", text(s.type));
        a.put("MACCHINA", text(s.machine));
        a.put("MINUTI", Value(s.minutes));
        a.put("PREZZO", money(s.cents));
        // True only for services that makeDemoSalon paid from vouchers. Their PREZZO is then the
        // standard price, with no discount.
        a.put("ABBONAM", Value(s.paidByVouchers));
        a.put("NOTE", text(s.note));
    });
    // This runs last, after every table is complete and closed, so the index files cover all the
    // rows written.
    MANUTENZIONE(false);
    // Leaves no table open when InFolder gives back the previous folder at the end of the scope.
    CLOSEALL();
}

int demoCommand(const std::vector<std::string>& args, std::ostream& out) {
    CommandLine line(args, {"--services"}, {});
    // words[1] is taken as the folder, so exactly one word must follow the command word.
    if (line.words.size() != 2) throw CommandError("uso: veltdb demo CARTELLA [--services N]");
    const std::string& folder = line.words[1];
    // Defaults to 5000 and keeps the count within 0 and kDemoMaxServices, the range that
    // makeDemoSalon asserts.
    const int services = line.wholeNumber("--services", 5000, 0, kDemoMaxServices);
    // Today's date goes into the seed, so running the command on another day gives a different
    // salon.
    const DemoSalon salon = makeDemoSalon(services, Date::today());
    writeDemoSalon(salon, folder);
    // These are the counts of the salon actually made. Services can be fewer than asked when days
    // fill up.
    out << "Salone dimostrativo creato in " << folder << ": " << salon.customers.size()
        << " clienti, " << salon.machines.size() << " macchine, " << salon.serviceTypes.size()
        << " tipi di prestazione, " << salon.subscriptionTypes.size() << " tipi di abbonamento, "
        << salon.subscriptions.size() << " abbonamenti, " << salon.services.size()
        << " prestazioni.\n";
    return 0;
}

}  // namespace velt::veltdb
