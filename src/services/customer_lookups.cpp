// The customer lookups: one short open of CLIENTI per question, as the form asks them on every
// change of customer. Nothing is cached, so a customer changed at another station is read as
// it is now.
#include "services/customer_lookups.h"

#include <optional>

#include "services/own_table.h"
#include "util/value.h"

namespace velt {

using services::blankName;
using services::findByName;
using services::OwnTable;

namespace {

constexpr std::size_t kCustomerWidth = 40;
constexpr std::size_t kCodeWidth = 13;
constexpr std::size_t kPhototypeWidth = 6;

// A field of the customer that `name` matches; nothing for a blank name or no match.
std::optional<Value> customerField(const std::string& name, const char* field) {
    if (blankName(name)) return std::nullopt;
    OwnTable t("CLIENTI", "CLIENTI");
    if (findByName(t.area(), "CLIENTE", name) == 0) return std::nullopt;
    return t->get(field);
}

std::string trimmedRight(std::string text) {
    const std::size_t end = text.find_last_not_of(" \r\n\t");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

}  // namespace

Date NATOCLIE(const std::string& cCustomer) {
    const std::optional<Value> v = customerField(cCustomer, "NATOIL");
    return v ? v->date() : Date();
}

std::string FOTOCLIE(const std::string& cCustomer) {
    const std::optional<Value> v = customerField(cCustomer, "FOTOTIPO");
    return v ? v->text() : std::string(kPhototypeWidth, ' ');
}

std::string NOTECLIE(const std::string& cCustomer) {
    const std::optional<Value> v = customerField(cCustomer, "NOTE");
    return v ? trimmedRight(v->text()) : std::string();
}

double SCONTO(const std::string& cCustomer) {
    const std::optional<Value> v = customerField(cCustomer, "SCONTO");
    return v ? v->num() : 0;
}

std::string CODICE_(const std::string& cCustomer) {
    const std::optional<Value> v = customerField(cCustomer, "BARRE");
    return v ? v->text() : std::string(kCodeWidth, ' ');
}

std::string CLIENTE(const std::string& cCode) {
    std::string none(kCustomerWidth, ' ');
    if (cCode.empty()) return none;
    OwnTable t("CLIENTI", "CLIENTI2");
    if (!t->seek(Value(cCode))) return none;
    return t->get("CLIENTE").text();
}

double PREZZO(const std::string& cCustomer, const std::string& cType) {
    if (blankName(cCustomer) || blankName(cType)) return 0;
    double price = 0;
    {
        OwnTable t("TIPIPRE", "TIPIPRE");
        if (findByName(t.area(), "TIPO", cType) == 0) return 0;
        price = t->get("PREZZO").num();
    }
    return price * (100 - SCONTO(cCustomer)) / 100;
}

std::vector<std::string> AMACCHINE() {
    OwnTable t("MACCHINE", "MACCHINE");
    std::vector<std::string> names;
    const int pos = t->fieldPos("MACCHINA");
    for (t->goTop(); !t->eof(); t->skip(1)) names.push_back(trimmedRight(t->get(pos).text()));
    return names;
}

}  // namespace velt
