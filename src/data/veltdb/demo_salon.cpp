// The demo salon is made in three passes: the fixed catalogue (types, machines), the customers,
// then the year day by day. Each opening day gets its share of the services by weekday and
// season; each service takes a customer (regulars come often), a type, a free ten-minute slot of
// the type's machine, and is paid in cash or, for a subscriber, with vouchers, buying a new pack
// first when the vouchers left do not cover it. Vouchers are taken oldest pack first exactly as
// the accounting takes them, so the stored residuals are what the program itself would leave.
#include "data/veltdb/demo_salon.h"

#include <algorithm>
#include <cassert>
#include <random>

namespace velt::veltdb {
namespace {

// Every draw comes from one seeded std::mt19937 sequence, so the same seed repeats the whole
// salon. The order of calls is part of the result: adding or moving a draw changes everything made
// after it.
class Random {
  public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    // 0 .. n-1 (n > 0).
    int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint32_t>(n)); }
    // chance(30) is true for the draws 0..29 out of 0..99, so about 30 times in 100.
    bool chance(int percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        // Picks uniformly by index; the list must not be empty.
        return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
    }
    // An index chosen with the given weights.
    std::size_t weighted(const std::vector<int>& cumulative) {
        // r falls in 0 .. total-1, and upper_bound finds the first running sum above it. With sums
        // {25, 45, 67, 85, 100}, r = 25 and r = 44 both give index 1. Index 1 therefore gets the
        // 20 values 25..44, which is its weight.
        const int r = below(cumulative.back());
        return static_cast<std::size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), r) -
                                        cumulative.begin());
    }

  private:
    std::mt19937 engine_;
};

// Builds running totals for weighted(): weights {40, 10, 8} give {40, 50, 58}. The last sum is the
// range of the draw, so it must be positive.
std::vector<int> cumulativeOf(const std::vector<int>& weights) {
    std::vector<int> sums;
    int total = 0;
    for (int w : weights) sums.push_back(total += w);
    return sums;
}

const std::vector<std::string> kSurnames = {
    "Rossi",     "Bianchi",    "Ricci",     "Romagnoli",  "Fabbri",    "Casadei",  "Zanetti",
    "Gardini",   "Bertaccini", "Cantù",     "Pirrò",      "Amadori",   "Ravaioli", "Zoli",
    "Lombardi",  "Baldini",    "Spada",     "Foschi",     "Bucci",     "Rinaldi",  "Morri",
    "Tassinari", "Battistini", "Farneti",   "Montanari",  "Guidi",     "Savorani", "Santoni",
    "Nicolò",    "Fiorentini", "D'Angelo",  "Dell'Amore", "De Santis", "Mazzotti", "Zaccarelli",
    "Grilli",    "Galassi",    "Benedetti", "Mengozzi",   "Ballarò",   "Conti",    "Mercuriali"};
const std::vector<std::string> kFirstNames = {
    "Maria",   "Giulia",   "Francesca", "Chiara",   "Sara",     "Martina", "Valentina",
    "Alessia", "Federica", "Elisa",     "Silvia",   "Laura",    "Paola",   "Elena",
    "Anna",    "Giorgia",  "Roberta",   "Monica",   "Barbara",  "Ilaria",  "Marta",
    "Simona",  "Debora",   "Noemi",     "Aurora",   "Beatrice", "Gaia",    "Irene",
    "Michela", "Cinzia",   "Daniela",   "Manuela",  "Lucrezia", "Zoè",     "Asia",
    "Marco",   "Luca",     "Andrea",    "Matteo",   "Davide",   "Simone",  "Stefano",
    "Niccolò", "Nicolò",   "Lorenzo",   "Riccardo", "Fabio",    "Mattia",  "Noè"};

// Weight is the town's relative share in weighted(), compared with the sum of all the towns'
// weights.
struct Town {
    const char* name;
    const char* postcode;
    const char* province;
    int weight;
};
const std::vector<Town> kTowns = {{"Forlì", "47121", "FC", 40},
                                  {"Cesena", "47521", "FC", 10},
                                  {"Forlimpopoli", "47034", "FC", 8},
                                  {"Bertinoro", "47032", "FC", 6},
                                  {"Meldola", "47014", "FC", 5},
                                  {"Predappio", "47016", "FC", 4},
                                  {"Castrocaro Terme e Terra del Sole", "47011", "FC", 5},
                                  {"Faenza", "48018", "RA", 6},
                                  {"Ravenna", "48121", "RA", 4},
                                  {"Rimini", "47921", "RN", 3},
                                  {"Riccione", "47838", "RN", 2},
                                  {"Santa Sofia", "47018", "FC", 3}};
const std::vector<std::string> kStreets = {
    "Via Garibaldi",        "Via Mazzini",           "Corso Cavour",           "Via Roma",
    "Via XX Settembre",     "Viale Dante Alighieri", "Via Aurelio Saffi",      "Via dei Mille",
    "Via Matteotti",        "Piazza della Libertà",  "Via Carducci",           "Via Pascoli",
    "Viale dell'Appennino", "Via Nazario Sauro",     "Corso della Repubblica", "Via Ravegnana",
    "Via Cerchia"};
const std::vector<std::string> kMobilePrefixes = {"320", "328", "333", "338", "339", "340", "347",
                                                  "348", "349", "366", "377", "388", "392"};
// The first choice is empty, so some customers get no phototype.
const std::vector<std::string> kPhototypes = {"", "BASIC", "SOFT", "MEDIUM", "FULL", "OVER"};
const std::vector<std::string> kCustomerNotes = {
    "Pelle sensibile: non superare i 10 minuti.",
    "Preferisce la doccia solare.",
    "Porta i suoi occhialini.",
    "Allergica ad alcune creme: chiedere prima di consigliarne.",
    "Viene di solito il sabato mattina.",
    "Chiede sempre il trifacciale dopo la doccia.",
    "Gravidanza: sospende fino a nuovo avviso."};

// Builds the lower-case ASCII part of an e-mail address. A two-byte sequence starting 0xC3 becomes
// a plain vowel, chosen by the range of its second byte. Capitals are lowered, and every other
// byte, spaces and apostrophes included, is dropped. So "D'Angelo" gives "dangelo" and "De Santis"
// gives "desantis".
std::string asciiName(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == 0xC3 && i + 1 < utf8.size()) {  // the accented vowels of the names
            const unsigned char n = static_cast<unsigned char>(utf8[++i]);
            out += n >= 0xA0 && n <= 0xA5   ? 'a'
                   : n >= 0xA8 && n <= 0xAB ? 'e'
                   : n >= 0xAC && n <= 0xAF ? 'i'
                   : n >= 0xB2 && n <= 0xB6 ? 'o'
                                            : 'u';
        } else if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// CODICE is ten characters wide: code 7 gives nine spaces and "7", and code 300 gives seven spaces
// and "300".
std::string rightAligned(int code) {
    std::string digits = std::to_string(code);
    return std::string(10 - digits.size(), ' ') + digits;
}

// Each digit is a separate draw from 0..9, so leading zeros can occur and the length is always
// `count`.
std::string digitsOf(Random& random, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>('0' + random.below(10));
    return s;
}

// Fills the fixed part of the salon. Vouchers per service follow from price / voucherCents: 1000
// cents is 2 vouchers, 1500 is 3 and 500 is 1. The machines start with a base lamp life and
// nothing left; makeDemoSalon raises both later.
void makeCatalogue(DemoSalon& salon) {
    salon.voucherCents = 500;  // one voucher is worth 5,00
    // Standard prices are whole vouchers, so a service paid with vouchers takes whole ones.
    salon.serviceTypes = {{"DOCCIA 10", 10, 1000, "DOCCIA", 25},
                          {"DOCCIA 15", 15, 1500, "DOCCIA", 20},
                          {"LETTINO 12", 12, 1000, "LETTINO", 22},
                          {"LETTINO 20", 20, 1500, "LETTINO", 18},
                          {"VISO 6", 6, 500, "TRIFACCIALE", 15}};
    // Packs sell vouchers below face value: ten vouchers at 5,00 are worth 50,00, but the pack
    // costs 45,00.
    salon.subscriptionTypes = {{"PACCHETTO 10 BUONI", 10, 4500, 50},
                               {"PACCHETTO 20 BUONI", 20, 8500, 35},
                               {"PACCHETTO 50 BUONI", 50, 20000, 15}};
    // These names must match the machine field of the service types, because makeDemoSalon looks
    // machines up by name.
    salon.machines = {{"DOCCIA", 800, 0, ""}, {"LETTINO", 600, 0, ""}, {"TRIFACCIALE", 300, 0, ""}};
}

// Birthdays take 300 distinct days of the year, shuffled over the customers, so that most days
// someone's birthday is today or in ten days; nobody is born on 29 February.
void makeCustomers(DemoSalon& salon, Random& random, Date today) {
    // Every surname and first-name pair is a candidate, and each drawn pair is erased, so no two
    // customers share a full name.
    std::vector<std::pair<int, int>> names;  // surname, first name
    for (int s = 0; s < static_cast<int>(kSurnames.size()); ++s)
        for (int f = 0; f < static_cast<int>(kFirstNames.size()); ++f) names.emplace_back(s, f);
    const int count = 300;
    std::vector<int> birthdays;
    // i * 365 / 300 spreads the days: i = 0 gives day 0, i = 1 gives day 1, and i = 299 gives day
    // 363. The step is above one, so all 300 days are distinct.
    for (int i = 0; i < count; ++i) birthdays.push_back(i * 365 / count);
    // A Fisher–Yates shuffle: which customer gets which day is random, while the set of days stays
    // fixed.
    for (int i = count - 1; i > 0; --i) std::swap(birthdays[i], birthdays[random.below(i + 1)]);
    std::vector<int> townWeights;
    for (const Town& t : kTowns) townWeights.push_back(t.weight);
    const std::vector<int> towns = cumulativeOf(townWeights);
    for (int i = 0; i < count; ++i) {
        const std::size_t at =
            static_cast<std::size_t>(random.below(static_cast<int>(names.size())));
        const auto [s, f] = names[at];
        names.erase(names.begin() + static_cast<long>(at));
        DemoCustomer c;
        c.code = rightAligned(i + 1);
        c.name = kSurnames[s] + " " + kFirstNames[f];
        c.address = random.pick(kStreets) + " " + std::to_string(1 + random.below(120));
        const Town& town = kTowns[random.weighted(towns)];
        c.town = town.name;
        c.postcode = town.postcode;
        c.province = town.province;
        // The day offset is laid on a fixed non-leap year only to get a month and day. Only those
        // two are kept, so no birthday falls on 29 February whatever the birth year.
        const Date dayOfYear = Date::fromYmd(2025, 1, 1) + birthdays[i];  // a year without 29/02
        // Birth years run from 18 to 67 years before today's year.
        c.born =
            Date::fromYmd(today.year() - 18 - random.below(50), dayOfYear.month(), dayOfYear.day());
        c.phone = random.pick(kMobilePrefixes) + " " + digitsOf(random, 7);
        if (random.chance(30)) c.phone += " - 0543 " + digitsOf(random, 6);
        c.phototype = random.pick(kPhototypes);
        // About 8 customers in 100 get a discount of 5, 10, 15 or 20.
        if (random.chance(8)) c.discount = 5 * (1 + random.below(4));
        // For customer index 1 the middle part is 1000000 + 7919 = 1007919, so the card reads
        // "8010079190001". Here % binds before +, so the middle part stays seven digits for every
        // index up to 299.
        if (random.chance(25))
            c.card = "80" + std::to_string(1000000 + i * 7919 % 1000000) + "0001";
        // Uses the same kFirstNames and kSurnames entries the customer's name was built from.
        if (random.chance(50))
            c.email = asciiName(kFirstNames[f]) + "." + asciiName(kSurnames[s]) + "@example.com";
        if (random.chance(10)) c.note = random.pick(kCustomerNotes);
        salon.customers.push_back(std::move(c));
    }
}

// Sundays (dayOfWeek 1) and a fixed list of dates are closed. md packs the date as month * 100 +
// day, so 3 March becomes 303 and is compared with each listed value.
bool isOpen(Date d) {
    if (d.dayOfWeek() == 1) return false;  // closed on Sundays
    const int md = d.month() * 100 + d.day();
    for (int holiday : {101, 106, 425, 501, 602, 815, 1101, 1208, 1225, 1226})
        if (md == holiday) return false;
    return true;
}

// Busier on Saturdays and before the summer, quieter in the holidays: weights in tenths.
int dayWeight(Date d) {
    // Saturday (dayOfWeek 7) starts at 15 tenths and other days at 10. March to June then multiply
    // by 1.4 and July to August by 0.7, with integer division: a Saturday in April gives 21 and a
    // Tuesday in August gives 7.
    int w = d.dayOfWeek() == 7 ? 15 : 10;
    if (d.month() >= 3 && d.month() <= 6) w = w * 14 / 10;
    if (d.month() == 7 || d.month() == 8) w = w * 7 / 10;
    return w;
}

// Slot s starts 10 * s minutes after 9:00, so slot 64 starts at 19:40.
constexpr int kSlots = 65;  // 09:00 to 19:40, every ten minutes

// What a customer's subscriptions hold while the year is played.
struct Wallet {
    // Holds indexes rather than copies, so voucher deductions go straight into the stored
    // subscriptions.
    std::vector<std::size_t> packs;  // indexes into salon.subscriptions, oldest first
    // Compared with the service day so that a customer buys at most one pack a day.
    Date lastPurchase;
    // Stays -1 until the first purchase. After that it is kept, with a 20 in 100 chance of a new
    // choice at each later purchase.
    int preferredType = -1;
};

}  // namespace

// Days are played in date order and each day's services are sorted by time, so services end up in
// date and time order. Subscriptions are pushed as they are sold.
DemoSalon makeDemoSalon(int services, Date today, std::uint32_t seed) {
    assert(services >= 0 && services <= kDemoMaxServices);
    // The seed is mixed with today's day number: the same seed and day repeat the salon, and
    // another day gives another one.
    Random random(seed ^ static_cast<std::uint32_t>(today.dayNumber()));
    DemoSalon salon;
    makeCatalogue(salon);
    makeCustomers(salon, random, today);

    // Who comes how often: regulars more, subscribers most.
    std::vector<int> visitWeights;
    std::vector<bool> subscriber;
    for (std::size_t i = 0; i < salon.customers.size(); ++i) {
        subscriber.push_back(random.chance(35));
        // Visit weights run 1..10 and are tripled for the roughly 35 in 100 subscribers, so a
        // subscriber weighs 3..30.
        visitWeights.push_back((1 + random.below(10)) * (subscriber.back() ? 3 : 1));
    }
    const std::vector<int> visits = cumulativeOf(visitWeights);
    std::vector<int> typeWeights, packWeights;
    for (const auto& t : salon.serviceTypes) typeWeights.push_back(t.weight);
    for (const auto& t : salon.subscriptionTypes) packWeights.push_back(t.weight);
    const std::vector<int> types = cumulativeOf(typeWeights), packs = cumulativeOf(packWeights);

    // The opening days of the year before today and each one's share of the services.
    std::vector<Date> days;
    std::vector<int> weights;
    int totalWeight = 0;
    // Covers the 365 days from today - 365 up to yesterday. Closed days are skipped and get no
    // services.
    for (Date d = today - 365; d < today; d = d + 1) {
        if (!isOpen(d)) continue;
        days.push_back(d);
        // A day's weight is its dayWeight times 8..12, so two Saturdays in April can weigh
        // anything from 168 to 252.
        weights.push_back(dayWeight(d) * (8 + random.below(5)));  // no two days alike
        totalWeight += weights.back();
    }
    // At most one service fits in each ten-minute slot of each machine: 65 slots times 3 machines
    // gives 195 a day.
    const int capacity = kSlots * static_cast<int>(salon.machines.size());
    std::vector<int> perDay(days.size(), 0);
    int given = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        // Each day gets the floor of its share, capped at capacity, with the product taken in 64
        // bits. A day with 1/250 of the total weight and 5000 services gets 20.
        perDay[i] = std::min(capacity, static_cast<int>(static_cast<std::int64_t>(services) *
                                                        weights[i] / totalWeight));
        given += perDay[i];
    }
    // The remainder lost to rounding or to the cap is dealt one service at a time around the days,
    // skipping full ones. The loop needs the opening days to hold at least `services` in all; for
    // example, 300 days times 195 is 58500, above 30000.
    for (std::size_t i = 0; given < services; i = (i + 1) % days.size()) {
        if (perDay[i] < capacity) {
            ++perDay[i];
            ++given;
        }
    }

    std::vector<Wallet> wallets(salon.customers.size());
    std::vector<std::int64_t> machineMinutes(salon.machines.size(), 0);
    // Searches linearly by name. An unknown name fails the assert, and with asserts disabled it
    // yields machine 0.
    auto machineIndex = [&](const std::string& name) {
        for (std::size_t m = 0; m < salon.machines.size(); ++m)
            if (salon.machines[m].name == name) return m;
        assert(false);
        return std::size_t{0};
    };
    // Sums what is left in all of a customer's packs.
    auto vouchersLeft = [&](const Wallet& w) {
        int left = 0;
        for (std::size_t p : w.packs) left += salon.subscriptions[p].left;
        return left;
    };

    // Busy slots are reset each day. The day's services are gathered in today_ and appended only
    // after sorting.
    for (std::size_t dayAt = 0; dayAt < days.size(); ++dayAt) {
        const Date day = days[dayAt];
        std::vector<std::vector<bool>> busy(salon.machines.size(), std::vector<bool>(kSlots));
        std::vector<DemoService> today_;
        for (int k = 0; k < perDay[dayAt]; ++k) {
            const std::size_t who = random.weighted(visits);
            const DemoCustomer& customer = salon.customers[who];
            // The chosen type, or the next one whose machine still has a free slot.
            std::size_t type = random.weighted(types);
            std::size_t machine = 0;
            int slot = -1;
            // The drawn type's machine is tried first. If it has no free slot, the next type in
            // the list is tried, wrapping around, for at most as many tries as there are types;
            // the next type may share the full machine.
            for (std::size_t tries = 0; tries < salon.serviceTypes.size() && slot < 0; ++tries) {
                machine = machineIndex(salon.serviceTypes[type].machine);
                std::vector<int> free;
                for (int s = 0; s < kSlots; ++s)
                    if (!busy[machine][s]) free.push_back(s);
                if (!free.empty()) {
                    slot = random.pick(free);
                } else {
                    type = (type + 1) % salon.serviceTypes.size();
                }
            }
            // When every machine is full, the rest of this day's share is not made, so the salon
            // can end with fewer services than asked.
            if (slot < 0) break;  // the day is full
            busy[machine][slot] = true;
            const DemoServiceType& t = salon.serviceTypes[type];
            DemoService s;
            s.date = day;
            // Slot 64 gives 540 + 640 = 1180 minutes. Then 1180 / 600 = 1, 1180 / 60 % 10 = 9 and
            // 1180 % 60 / 10 = 4, giving "19:40"; slot 0 gives "09:00". The zero padding lets the
            // sort compare times as strings.
            const int minutesOfDay = 9 * 60 + slot * 10;
            s.time = std::string(1, static_cast<char>('0' + minutesOfDay / 600)) +
                     static_cast<char>('0' + minutesOfDay / 60 % 10) + ":" +
                     static_cast<char>('0' + minutesOfDay % 60 / 10) + "0";
            s.customer = customer.name;
            s.type = t.name;
            s.machine = t.machine;
            s.minutes = t.minutes;
            // About 8 services in 100 run two minutes short; their price stays the type's price.
            if (random.chance(8)) {
                s.minutes -= 2;
                s.note = "Ridotti i minuti su richiesta del cliente.";
            }
            // Paid with vouchers at the standard price; in cash less the customer's discount.
            s.cents = t.cents * (100 - customer.discount) / 100;
            Wallet& wallet = wallets[who];
            // needed is the standard price in whole vouchers: 1500 / 500 = 3. The cash price has
            // already been cut by the discount, so 1500 at 10 off becomes 1350.
            const int needed = static_cast<int>(t.cents / salon.voucherCents);
            // Customers who are not subscribers always pay cash.
            if (subscriber[who]) {
                // A pack is bought only when the vouchers left fall short. A second shortfall on
                // the same day is paid in cash.
                if (vouchersLeft(wallet) < needed && wallet.lastPurchase != day) {
                    // A new pack, bought before the service; one purchase a day at most, so
                    // that a customer's packs never share a date.
                    if (wallet.preferredType < 0 || random.chance(20))
                        wallet.preferredType = static_cast<int>(random.weighted(packs));
                    const DemoSubscriptionType& p =
                        salon.subscriptionTypes[static_cast<std::size_t>(wallet.preferredType)];
                    // A new pack starts full: left equals its vouchers.
                    DemoSubscription sub{customer.code,
                                         day,
                                         p.name,
                                         p.vouchers,
                                         p.vouchers,
                                         p.cents,
                                         random.chance(5) ? "Regalo di compleanno." : ""};
                    // The new pack is pushed last and its index appended last, so the wallet stays
                    // oldest first.
                    salon.subscriptions.push_back(sub);
                    wallet.packs.push_back(salon.subscriptions.size() - 1);
                    wallet.lastPurchase = day;
                }
                // Say an old pack has 1 voucher left and 3 are needed: a 10-voucher pack is
                // bought, the old pack gives 1 and the new one gives 2, leaving 0 and 8.
                if (vouchersLeft(wallet) >= needed) {
                    s.paidByVouchers = true;
                    s.cents = t.cents;
                    int owed = needed;
                    for (std::size_t p : wallet.packs) {  // oldest pack first
                        const int taken = std::min(owed, salon.subscriptions[p].left);
                        salon.subscriptions[p].left -= taken;
                        owed -= taken;
                    }
                    // The check above guarantees the packs hold at least `needed`, so the loop
                    // clears owed.
                    assert(owed == 0);
                }
            }
            // The minutes actually run, shortened ones included, feed the lamp accounting.
            machineMinutes[machine] += s.minutes;
            today_.push_back(std::move(s));
        }
        // Sorts only this day's services; the days are already in date order.
        std::sort(today_.begin(), today_.end(),
                  [](const DemoService& a, const DemoService& b) { return a.time < b.time; });
        for (DemoService& s : today_) salon.services.push_back(std::move(s));
    }

    // New lamps at the start of the year, long enough for a year of this salon's work.
    const Date changed = today - 366;
    // Lamp life grows in steps of 100 hours until it covers the year's use plus 10 percent,
    // stopping at 9900. A machine that ran 60000 minutes needs 66000, so 600 hours grow to 1100
    // and 6000 minutes are left.
    for (std::size_t m = 0; m < salon.machines.size(); ++m) {
        DemoMachine& machine = salon.machines[m];
        while (static_cast<std::int64_t>(machine.hours) * 60 < machineMinutes[m] * 11 / 10 &&
               machine.hours < 9900)
            machine.hours += 100;
        machine.minutesLeft = static_cast<std::int64_t>(machine.hours) * 60 - machineMinutes[m];
        // The note dates the lamp change one year and one day before today, before the first
        // possible service day.
        machine.note = "Lampade nuove dal " + changed.toString() + ".";
    }
    return salon;
}

}  // namespace velt::veltdb
