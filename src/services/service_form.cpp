// The service entry form: one service's date, time, customer, type, machine, minutes, price,
// subscription flag and notes. The customer is chosen by name (the picker), by the customer
// register, or by a card code that a bar-code reader types followed by Enter; each change of
// customer or type proposes the minutes and the discounted price again. The save warns when the
// machine's minutes or the customer's vouchers would not suffice, refuses under the table lock
// a machine already booked at that date and time, writes the row, and only then moves vouchers
// and minutes, each rule locking the rows it changes.
#include <cmath>
#include <cstdio>

#include "app/config/settings.h"
#include "registers/register.h"
#include "services/accounting.h"
#include "services/customer_lookups.h"
#include "services/customer_picker.h"
#include "services/service_register.h"
#include "ui/buttons.h"
#include "ui/font.h"
#include "ui/get.h"
#include "util/clock.h"
#include "util/current_user.h"
#include "util/failure.h"
#include "util/messages.h"
#include "util/text.h"

namespace velt::services {

namespace {

using registers::EntryForm;
using registers::Shown;
namespace id = ids::prestazione;

// The form's own values, beside the stored fields of the service.
constexpr const char* kCode = "CODICE";
constexpr const char* kBirth = "NATOIL";
constexpr const char* kPhototype = "FOTOTIPO";
constexpr const char* kCustomerNotes = "NOTECLIE";

std::string currentTime() {
    const clock::LocalTime now = clock::now();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", now.hour() % 24, now.minute() % 60);
    return text;
}

std::string trimmed(std::string text) {
    const std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// amount / V, where V = 0 is a division by zero that the failure handler answers (0 here).
double inVouchers(double amount, double value) {
    if (value != 0) return amount / value;
    Failure f;
    f.genCode = gen::kZeroDivision;
    f.subSystem = "BASE";
    f.subCode = 1340;
    f.description = "Zero divisor";
    f.operation = "/";
    return raiseFailure(f).num();
}

// A price as the table stores it: two decimals, halves away from zero.
double storedPrice(double price) {
    return std::round(price * 100) / 100;
}

// Date of birth, phototype and notes read again for the form's customer.
void readCustomer(EntryForm& f) {
    const std::string& customer = f.text("CLIENTE");
    f.set(kBirth, Value(NATOCLIE(customer)));
    f.set(kPhototype, Value(FOTOCLIE(customer)));
    f.set(kCustomerNotes, Value(NOTECLIE(customer)));
}

void proposePrice(EntryForm& f) {
    f.set("PREZZO", Value(PREZZO(f.text("CLIENTE"), f.text("PRESTAZIO"))));
}

// Runs `after` once the control's own change action (the form's changed mark) has run.
void onChange(TControl* c, std::function<void()> after) {
    std::function<void()> own = c->bChange;
    c->bChange = [own, after = std::move(after)] {
        if (own) own();
        after();
    };
}

// The minutes question: the machine's minutes left, plus those this service already holds on
// it, must cover the minutes.
bool minutesSuffice(const EntryForm& f) {
    const std::string machine = f.text("MACCHINA");
    double held = 0;
    if (!f.isNew() &&
        trimmed(fitted(machine, kMachineWidth)) == trimmed(f.stored("MACCHINA").text()))
        held = f.stored("MINUTI").num();
    if (RESIMACC(machine) + held - f.num("MINUTI") >= 0) return true;
    return POPMSG(std::string(kMinutesShort), msg::kOkCancel).logical();
}

// The voucher question, asked whether or not the service is paid by subscription.
bool vouchersSuffice(const EntryForm& f) {
    const double value = CFG("CFG_PREZZO").num();
    const std::string& customer = f.text("CLIENTE");
    double held = 0;
    if (!f.isNew() && trimmed(customer) == trimmed(f.stored("CLIENTE").text()))
        held = inVouchers(f.stored("PREZZO").num(), value);
    if (RESIABBO(customer) + held - inVouchers(f.num("PREZZO"), value) >= 0) return true;
    return POPMSG(std::string(kVouchersShort), msg::kOkCancel).logical();
}

// Vouchers, then minutes: the old amounts given back, the new ones taken.
void moveVouchersAndMinutes(const EntryForm& f) {
    if (f.logical("ABBONAM")) {
        AGGABB(f.stored("CLIENTE").text(), f.stored("PREZZO").num());
        AGGABB(f.text("CLIENTE"), -storedPrice(f.num("PREZZO")));
    }
    const std::string oldMachine = f.stored("MACCHINA").text();
    if (!registers::blank(oldMachine)) AGGMAC(oldMachine, f.stored("MINUTI").num());
    const std::string machine = f.text("MACCHINA");
    if (!registers::blank(machine)) AGGMAC(machine, -f.num("MINUTI"));
}

registers::EntrySpec serviceEntry(registers::RegisterTable& table, bool lNew) {
    // A changed service shows its customer as the customer table has it now.
    const std::string customer = lNew ? std::string() : table->get("CLIENTE").text();
    registers::EntrySpec entry;
    entry.templateName = "PRESTAZIONE";
    entry.fields = {
        {.name = "DATA",
         .control = id::kDate,
         .valid = [](const EntryForm& f) { return !f.date("DATA").isEmpty(); },
         .initial = [] { return Value(clock::today()); }},
        {.name = "ORA",
         .control = id::kTime,
         .picture = "99:99",
         .valid = [](const EntryForm& f) { return ISTIME(f.text("ORA")); },
         .initial = [] { return Value(currentTime()); }},
        {.name = kCode,
         .control = id::kCode,
         .stored = false,
         .initial = [] { return Value(std::string(kCodeWidth, ' ')); }},
        {.name = "CLIENTE",
         .control = id::kCustomer,
         .valid = [](const EntryForm& f) { return !registers::blank(f.text("CLIENTE")); }},
        {.name = kBirth,
         .control = id::kBirth,
         .editable = [](const EntryForm&) { return false; },
         .stored = false,
         .initial = [customer] { return Value(NATOCLIE(customer)); }},
        {.name = kPhototype,
         .control = id::kPhototype,
         .editable = [](const EntryForm&) { return false; },
         .stored = false,
         .initial = [customer] { return Value(FOTOCLIE(customer)); }},
        {.name = kCustomerNotes,
         .control = id::kCustomerNotes,
         .kind = Shown::Memo,
         .stored = false,
         .initial = [customer] { return Value(NOTECLIE(customer)); }},
        {.name = "PRESTAZIO",
         .control = id::kType,
         .kind = Shown::Choice,
         .items = ATIPIPRE(),
         .valid = [](const EntryForm& f) { return !registers::blank(f.text("PRESTAZIO")); }},
        {.name = "MACCHINA", .control = id::kMachine, .kind = Shown::Choice, .items = AMACCHINE()},
        {.name = "MINUTI", .control = id::kMinutes, .picture = "@Z 99"},
        {.name = "PREZZO", .control = id::kPrice, .picture = "@EZ 999.99"},
        {.name = "ABBONAM",
         .control = id::kSubscription,
         .kind = Shown::Check,
         .editable = [](const EntryForm& f) { return f.isNew(); }},
        {.name = "NOTE", .control = id::kNotes, .kind = Shown::Memo},
    };
    entry.bind = [](EntryForm& f, TDialog& dlg) {
        auto* customer = static_cast<TGet*>(f.control("CLIENTE"));
        onChange(customer, [&f] {
            readCustomer(f);
            proposePrice(f);
        });
        bindCustomerPicker(dlg, *customer, id::kPicker);
        // A bar-code reader types the digits and Enter, which leaves the field.
        TControl* code = f.control(kCode);
        code->bLostFocus = [&f, &dlg, code] {
            code->commit();
            const std::string typed = f.text(kCode);
            if (!registers::blank(typed)) {
                f.set("CLIENTE", Value(CLIENTE(typed)));
                readCustomer(f);
                proposePrice(f);
            }
            f.set(kCode, Value(std::string(kCodeWidth, ' ')));
            dlg.Refresh();
        };
        onChange(f.control("PRESTAZIO"), [&f] {
            f.set("MINUTI", Value(MINUTPP(f.text("PRESTAZIO"))));
            proposePrice(f);
        });
        TButton::ReDefine(id::kCustomers, dlg, [&f, &dlg] {
            openCustomerRegister(f.text("CLIENTE"));
            readCustomer(f);
            dlg.Refresh();
        });
        f.control(kCustomerNotes)->SetFont(TFont::New("MS Sans Serif", 0, -10, true));
        static_cast<TMultiGet*>(f.control(kCustomerNotes))->lReadOnly = true;
    };
    entry.save.check = [](EntryForm& f) { return minutesSuffice(f) && vouchersSuffice(f); };
    entry.save.checkLocked = [&table](EntryForm& f) {
        if (!INUSO(table, f.date("DATA"), f.text("ORA"), f.text("MACCHINA"), f.isNew()))
            return true;
        POPMSG(std::string(kMachineBusy), msg::kInfo);
        return false;
    };
    entry.save.beforeWrite = [](EntryForm& f, engine::WorkArea&) {
        f.set("PREZZO", Value(storedPrice(f.num("PREZZO"))));
    };
    entry.save.afterWrite = [](EntryForm& f, engine::WorkArea&) { moveVouchersAndMinutes(f); };
    return entry;
}

}  // namespace

void PRESTAZ(registers::RegisterTable& table, bool lNew) {
    if (!lNew && (!table.hasRow() || !isAdministrator())) return;
    const registers::EntrySpec entry = serviceEntry(table, lNew);
    registers::runEntry(table, entry, lNew);
}

}  // namespace velt::services
