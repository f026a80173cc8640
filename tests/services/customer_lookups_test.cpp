/*
 * Checks the customer lookups against a table of three customers. A name lookup finds the full
 * name only, ignoring case and trailing blanks, and an unknown, empty or deleted name reads as
 * blank values of fixed width. A card code matches from its beginning, exactly as typed. The
 * proposed price applies the customer's discount, and machines come back sorted by name and
 * trimmed.
 */
#include "services/customer_lookups.h"

#include "accounting_fixture.h"

namespace velt::test {
namespace {

class CustomerLookups : public AccountingTest {
  protected:
    void SetUp() override {
        AccountingTest::SetUp();
        // ROSSI MARIOLINA comes first and begins with the other's name, so a lookup matching by
        // prefix would return her row; the mixed-case name is still found by the upper-case ROSSI
        // MARIO below.
        addRows("CLIENTI", {{{"CLIENTE", "ROSSI MARIOLINA"}, {"BARRE", "8001234567890"}},
                            {{"CLIENTE", "Rossi Mario"},
                             {"BARRE", "abc4567890123"},
                             {"SCONTO", 25},
                             {"NATOIL", Date::fromYmd(1975, 12, 31)},
                             {"FOTOTIPO", "II"},
                             {"NOTE", "Allergica\r\n  "}}});
        // The trailing true adds this row as deleted; every lookup below answers for it as for no
        // match.
        addRows("CLIENTI", {{{"CLIENTE", "ANNA GONE"}, {"BARRE", "1111111111111"}}}, true);
        addRows("TIPIPRE", {{{"TIPO", "VISO"}, {"MINUTI", 8}, {"PREZZO", 10.0}}});
        addRows("MACCHINE", {{{"MACCHINA", "SOLE 2"}}, {{"MACCHINA", "LETTINO GRANDE"}}});
    }
};

TEST_F(CustomerLookups, ByNameTheFullNameNotALongerOne) {
    const std::string mario = "ROSSI MARIO                             ";  // as a service names it
    EXPECT_EQ(NATOCLIE(mario), Date::fromYmd(1975, 12, 31));
    // The photo type comes back padded to six characters.
    EXPECT_EQ(FOTOCLIE(mario), "II    ");
    // Trailing blanks, CR and LF are dropped from the notes.
    EXPECT_EQ(NOTECLIE(mario), "Allergica");
    EXPECT_EQ(SCONTO(mario), 25);
    EXPECT_EQ(CODICE_(mario), "abc4567890123");
    EXPECT_EQ(CODICE_("ROSSI MARIOLINA"), "8001234567890");
}

TEST_F(CustomerLookups, NoMatchReadsAsAnEmptyRow) {
    for (const std::string& name :
         {std::string("VERDI"), std::string(), std::string("ANNA GONE")}) {
        EXPECT_TRUE(NATOCLIE(name).isEmpty()) << name;
        EXPECT_EQ(FOTOCLIE(name), "      ") << name;
        EXPECT_EQ(NOTECLIE(name), "") << name;
        EXPECT_EQ(SCONTO(name), 0) << name;
        EXPECT_EQ(CODICE_(name), std::string(13, ' ')) << name;
    }
}

struct CodeCase {
    const char* code;
    const char* customer;  // trailing blanks aside; "" for none
};

TEST_F(CustomerLookups, CustomerOfACardCode) {
    const CodeCase cases[] = {
        {"8001234567890", "ROSSI MARIOLINA"},
        {"800123", "ROSSI MARIOLINA"},  // a beginning of the code
        {"abc4567890123", "Rossi Mario"},
        {"ABC4567890123", ""},  // as typed: no upper-casing
        {"1111111111111", ""},  // a deleted customer
        {"9999999999999", ""},
    };
    for (const CodeCase& c : cases) {
        std::string expected = c.customer;
        expected.resize(40, ' ');
        EXPECT_EQ(CLIENTE(c.code), expected) << c.code;
    }
}

TEST_F(CustomerLookups, ProposedPrice) {
    // 10.0 less the 25 % discount is 7.5; the type matches in any case.
    EXPECT_EQ(PREZZO("ROSSI MARIO", "VISO"), 7.5);
    EXPECT_EQ(PREZZO("ROSSI MARIO", "viso"), 7.5);
    EXPECT_EQ(PREZZO("NOBODY", "VISO"), 10);  // no discount for an unknown customer
    EXPECT_EQ(PREZZO("ROSSI MARIO", "MASSAGGIO"), 0);
    EXPECT_EQ(PREZZO("", "VISO"), 0);
    EXPECT_EQ(PREZZO("ROSSI MARIO", "   "), 0);
}

TEST_F(CustomerLookups, MachinesInNameOrderWithoutTrailingBlanks) {
    EXPECT_EQ(AMACCHINE(), (std::vector<std::string>{"LETTINO GRANDE", "SOLE 2"}));
}

}  // namespace
}  // namespace velt::test
