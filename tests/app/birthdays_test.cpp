// The birthday reminders on real tables: which dates qualify on which day, the names in name
// order as stored, the two boxes in order at start-up, and a read failure half-way.
#include "app/birthdays.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/main_window.h"
#include "services/accounting_fixture.h"
#include "util/clock.h"
#include "util/prompt.h"

namespace velt::test {
namespace {

Date ymd(int y, int m, int d) {
    return Date::fromYmd(y, m, d);
}

// The ten-day cases line up by day of the year, not by calendar date: 19 February 2024 plus ten
// days is 29 February, day 60, the same day number as 1 March 1990, while 20 February 2024 plus
// ten is day 61. The Today cases line up by month and day instead, so a 29 February birth is not
// today on 1 March 2025, although that is day 60 too.
TEST(BirthdayRule, WhichBirthsQualifyOnWhichDay) {
    const struct {
        const char* what;
        Date born;
        Date today;
        Birthdays which;
        bool expected;
    } cases[] = {
        {"born 20 March: today on 20 March", ymd(1990, 3, 20), ymd(2025, 3, 20), Birthdays::Today,
         true},
        {"born 20 March: not today on 10 March", ymd(1990, 3, 20), ymd(2025, 3, 10),
         Birthdays::Today, false},
        {"born 20 March: in ten days on 10 March", ymd(1990, 3, 20), ymd(2025, 3, 10),
         Birthdays::InTenDays, true},
        {"born 20 March: not in ten days on 20 March", ymd(1990, 3, 20), ymd(2025, 3, 20),
         Birthdays::InTenDays, false},
        {"1 March of a non-leap year: 19 February of a leap year", ymd(1990, 3, 1),
         ymd(2024, 2, 19), Birthdays::InTenDays, true},
        {"1 March of a non-leap year: not 20 February of a leap year", ymd(1990, 3, 1),
         ymd(2024, 2, 20), Birthdays::InTenDays, false},
        {"5 March of a leap year: 24 February", ymd(1992, 3, 5), ymd(2025, 2, 24),
         Birthdays::InTenDays, true},
        {"5 January: 26 December", ymd(1990, 1, 5), ymd(2025, 12, 26), Birthdays::InTenDays, true},
        {"29 February: today in a leap year", ymd(1992, 2, 29), ymd(2024, 2, 29), Birthdays::Today,
         true},
        {"29 February: not on 28 February of another year", ymd(1992, 2, 29), ymd(2025, 2, 28),
         Birthdays::Today, false},
        {"29 February: not on 1 March of another year", ymd(1992, 2, 29), ymd(2025, 3, 1),
         Birthdays::Today, false},
        {"29 February: in ten days on 19 February", ymd(1992, 2, 29), ymd(2025, 2, 19),
         Birthdays::InTenDays, true},
        {"no date of birth: never today", Date(), ymd(2025, 3, 20), Birthdays::Today, false},
        {"no date of birth: never in ten days", Date(), ymd(2025, 3, 20), Birthdays::InTenDays,
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(birthdayQualifies(c.born, c.today, c.which), c.expected) << c.what;
    }
}

// Installs seam_ as the prompt for every test, so each message box is recorded in seam_.shown;
// use_ is dropped before the base fixture tears down, the reverse of the set-up order.
class Reminders : public AccountingTest {
  protected:
    void SetUp() override {
        AccountingTest::SetUp();
        use_ = std::make_unique<ScopedPrompt>(seam_);
    }
    void TearDown() override {
        use_.reset();
        AccountingTest::TearDown();
    }
    // A customer row with only the name in CLIENTE and the date of birth in NATOIL; Date() is the
    // case with no date of birth.
    static Row born(const char* name, Date day) {
        return {{"CLIENTE", Value(std::string(name))}, {"NATOIL", day}};
    }
    // The text as the message box gets it: every ";" a line break.
    static std::string shownAs(const std::string& text) {
        std::string out;
        for (char c : text) out += c == ';' ? std::string("\r\n") : std::string(1, c);
        return out;
    }
    // Pads or cuts the name to exactly 40 characters and ends it with ';': "Neri Paolo" (10
    // characters) gets 30 spaces, 41 characters in all.
    static std::string listed(const char* name) {
        std::string text(name);
        text.resize(40, ' ');
        return text + ";";
    }
    ScriptedPrompt seam_;
    std::unique_ptr<ScopedPrompt> use_;
};

TEST_F(Reminders, NamesInNameOrderAsStored) {
    const Date march20 = ymd(1990, 3, 20);
    // Bianchi Anna, ROSSI Mario, verdi Luca is byte order, where capitals sort before lower case
    // ('B' < 'R' < 'v'), and each name keeps its case as stored. Senza Data has no date and Neri
    // Paolo is born a day later, so neither is in the 20 March lists.
    addRows("CLIENTI", {born("verdi Luca", march20), born("Bianchi Anna", ymd(1985, 3, 20)),
                        born("Neri Paolo", ymd(1990, 3, 21)), born("Senza Data", Date()),
                        born("ROSSI Mario", ymd(2001, 3, 20))});
    // This row, added with the extra flag set, shares the 20 March date yet is expected in none of
    // the lists.
    addRows("CLIENTI", {born("Cancellato", march20)}, true);
    EXPECT_EQ(birthdayList(ymd(2025, 3, 20), Birthdays::Today),
              listed("Bianchi Anna") + listed("ROSSI Mario") + listed("verdi Luca"));
    EXPECT_EQ(birthdayList(ymd(2025, 3, 10), Birthdays::InTenDays),
              listed("Bianchi Anna") + listed("ROSSI Mario") + listed("verdi Luca"));
    // 11 March plus ten days is 21 March, the birthday of Neri Paolo only.
    EXPECT_EQ(birthdayList(ymd(2025, 3, 11), Birthdays::InTenDays), listed("Neri Paolo"));
    EXPECT_EQ(birthdayList(ymd(2025, 3, 22), Birthdays::Today), "");
}

TEST_F(Reminders, OneBoxWithTheHeadingOrNone) {
    addRows("CLIENTI", {born("Rossi Mario", ymd(1990, 3, 20))});
    // Nobody is born on 21 March, nor on 31 March, ten days later, so neither call may show a box.
    showBirthdays(ymd(2025, 3, 21), Birthdays::Today);
    showBirthdays(ymd(2025, 3, 21), Birthdays::InTenDays);
    EXPECT_TRUE(seam_.shown.empty());
    showBirthdays(ymd(2025, 3, 20), Birthdays::Today);
    showBirthdays(ymd(2025, 3, 10), Birthdays::InTenDays);
    // One box per call that found names, in call order, each an information box holding the
    // heading, a blank line and the padded list.
    ASSERT_EQ(seam_.shown.size(), 2u);
    EXPECT_EQ(seam_.shown[0].kind, msg::kInfo);
    EXPECT_EQ(seam_.shown[0].text,
              shownAs("I seguenti clienti compiono gli anni oggi:;;" + listed("Rossi Mario")));
    EXPECT_EQ(seam_.shown[1].kind, msg::kInfo);
    EXPECT_EQ(seam_.shown[1].text, shownAs("I seguenti clienti compiono gli anni tra 10 giorni:;;" +
                                           listed("Rossi Mario")));
}

TEST_F(Reminders, NoCustomersNoBox) {
    showBirthdays(ymd(2025, 3, 20), Birthdays::Today);
    showBirthdays(ymd(2025, 3, 10), Birthdays::InTenDays);
    EXPECT_TRUE(seam_.shown.empty());
}

// At start-up, after the structure check: today's box, then the ten-day box, on the days that
// matter with the clock set to them.
TEST_F(Reminders, StartUpShowsTodayThenInTenDays) {
    addRows("CLIENTI",
            {born("Marzo Venti", ymd(1990, 3, 20)), born("Marzo Uno", ymd(1990, 3, 1)),
             born("Gennaio Cinque", ymd(1990, 1, 5)), born("Bisestile", ymd(1992, 2, 29)),
             born("Marzo Trenta", ymd(1991, 3, 30))});
    const std::string today = "I seguenti clienti compiono gli anni oggi:;;";
    const std::string inTen = "I seguenti clienti compiono gli anni tra 10 giorni:;;";
    // Each day lists its boxes in order, today's first: on 20 March 2025 the ten-day box names
    // Marzo Trenta (30 March); on 28 February 2025 the 29 February birth is neither today nor ten
    // days away, so nothing shows; on 1 March 2025 only Marzo Uno is today.
    const struct {
        Date day;
        std::vector<std::string> boxes;
    } cases[] = {
        {ymd(2025, 3, 10), {shownAs(inTen + listed("Marzo Venti"))}},
        {ymd(2025, 3, 20),
         {shownAs(today + listed("Marzo Venti")), shownAs(inTen + listed("Marzo Trenta"))}},
        {ymd(2024, 2, 19), {shownAs(inTen + listed("Bisestile") + listed("Marzo Uno"))}},
        {ymd(2025, 12, 26), {shownAs(inTen + listed("Gennaio Cinque"))}},
        {ymd(2024, 2, 29), {shownAs(today + listed("Bisestile"))}},
        {ymd(2025, 2, 28), {}},
        {ymd(2025, 3, 1), {shownAs(today + listed("Marzo Uno"))}},
    };
    for (const auto& c : cases) {
        // The clock reads c.day while at is alive, so runStartupTasks takes it as today.
        clock::ScopedClock at(c.day);
        // seam_ lives across iterations, so the boxes of the previous day are cleared first.
        seam_.shown.clear();
        runStartupTasks();
        EXPECT_EQ(seam_.messages(), c.boxes) << c.day.toString();
    }
}

// A prompt that cuts the customer table short the first time the walk lets events through,
// as a shared folder that goes away half-way would.
struct CuttingPrompt : ScriptedPrompt {
    // The base prompt handles the call first; the file is halved the first time only, and cut both
    // stops a second halving and tells the test the walk got this far.
    void processEvents() override {
        ScriptedPrompt::processEvents();
        if (cut) return;
        cut = true;
        std::filesystem::resize_file("CLIENTI.DBF", std::filesystem::file_size("CLIENTI.DBF") / 2);
    }
    bool cut = false;
};

// The table read fails half-way: the names read before are still shown.
TEST_F(Reminders, ReadFailureHalfWayShowsWhatWasCollected) {
    // Division by zero answers 0 and lets the code go on; any other failure throws Abandon.
    setFailureHandler([](const Failure& f) -> Value {
        if (f.genCode == gen::kZeroDivision) return Value(0);
        throw Abandon();
    });
    std::vector<Row> rows;
    // 300 customers, Cliente 100 to Cliente 399, all born 20 March, so each row qualifies today.
    for (int i = 100; i < 400; ++i) {
        rows.push_back(born(("Cliente " + std::to_string(i)).c_str(), ymd(1990, 3, 20)));
    }
    addRows("CLIENTI", rows);
    CuttingPrompt cutting;
    {
        ScopedPrompt use(cutting);
        showBirthdays(ymd(2025, 3, 20), Birthdays::Today);
    }
    ASSERT_TRUE(cutting.cut);
    const std::vector<std::string> boxes = cutting.messages();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string heading = shownAs("I seguenti clienti compiono gli anni oggi:;;");
    const std::string first = shownAs(listed("Cliente 100"));
    // rfind from position 0 only tests whether the box starts with the heading followed by the
    // first name.
    EXPECT_EQ(boxes[0].rfind(heading + first, 0), 0u);
    // Each entry is 40 characters plus "\r\n", 42 in all, so dividing what follows the heading by
    // 42 counts the names shown: some, but fewer than all 300.
    const std::size_t names = (boxes[0].size() - heading.size()) / first.size();
    EXPECT_GT(names, 0u);
    EXPECT_LT(names, rows.size());
}

}  // namespace
}  // namespace velt::test
