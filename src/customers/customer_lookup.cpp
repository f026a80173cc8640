// Customer lookups by exact name through the name order, each in a work area of its own.
#include "customers/customer_lookup.h"

#include "data/access.h"
#include "data/engine/work_area.h"

namespace velt {

std::string customerNameKey(std::string_view name, bool* fits) {
    std::string key(name.substr(0, kCustomerNameWidth));
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    key.resize(kCustomerNameWidth, ' ');
    if (fits) *fits = name.size() <= kCustomerNameWidth;
    return key;
}

std::string customerCodeOf(std::string_view name) {
    bool fits = false;
    const std::string key = customerNameKey(name, &fits);
    if (!fits) return {};
    ScopedTable table("CLIENTI", GETNEWALIAS());
    ORDADD("CLIENTI");
    engine::WorkArea& area = table.table();
    if (!area.seek(Value(key))) return {};
    return area.get("CODICE").text();
}

}  // namespace velt
