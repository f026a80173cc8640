/*
 * Tests the accounting services on real tables: AGGABB moving vouchers across a customer's packs,
 * RESIABBO summing them, AGGMAC and RESIMACC for machine minutes, and the type lists and lookups.
 * A parameterised suite traces voucher moves case by case over seeded packs, while fixed tests
 * check name matching, that the caller's work area is kept, and the zero voucher value. Forked
 * children act as other stations, holding row locks and signalling the parent through pipes. With
 * them the tests check that a locked machine row is waited for with the busy message, that
 * passed-over packs are not locked, and that two processes updating at once lose no move.
 */
#include "services/accounting.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "accounting_fixture.h"
#include "util/clock.h"
#include "util/date.h"
#include "util/prompt.h"

namespace velt::test {
namespace {

// One customer-1 pack to seed: purchase date, vouchers bought, vouchers left, and whether the row
// is added already deleted.
struct Pack {
    Date bought;
    int vouchers;
    int left;
    bool deleted = false;
};

// The voucher value to write into the settings, the packs, the name given to AGGABB, the amounts
// applied in turn, and the residual each pack must end with.
struct VoucherCase {
    const char* name;
    const char* voucherValue;
    std::vector<Pack> packs;  // in physical order
    std::string customer;     // as the service names it
    std::vector<double> amounts;
    std::vector<int> expected;  // residual of each pack, in the order of `packs`
};

// Two purchase dates, so the order in which packs are used can follow the dates rather than the
// record order.
const Date kMarch = Date::fromYmd(2026, 3, 1);
const Date kApril = Date::fromYmd(2026, 4, 1);

class VoucherRules : public AccountingTest, public ::testing::WithParamInterface<VoucherCase> {};

TEST_P(VoucherRules, ResidualsAfterTheMoves) {
    const VoucherCase& c = GetParam();
    writeVoucherValue(c.voucherValue);
    // A longer name that begins with the customer's, and another customer: neither is touched.
    addRows("CLIENTI", {{{"CODICE", "         2"}, {"CLIENTE", "ROSSI MARIOLINA"}},
                        {{"CODICE", "         1"}, {"CLIENTE", "ROSSI MARIO"}},
                        {{"CODICE", "         3"}, {"CLIENTE", "BIANCHI ANNA"}}});
    std::vector<std::uint32_t> recnos;
    for (const Pack& p : c.packs) {
        recnos.push_back(addRows("ABBONAM",
                                 {{{"CLIENTE", "         1"},
                                   {"DATA", p.bought},
                                   {"BUONI", p.vouchers},
                                   {"RESIDUI", p.left}}},
                                 p.deleted)[0]);
    }
    // Packs of customers 2 and 3 with 5 left each; the last loop checks no move changed them.
    const auto others = addRows(
        "ABBONAM", {{{"CLIENTE", "         2"}, {"DATA", kMarch}, {"BUONI", 10}, {"RESIDUI", 5}},
                    {{"CLIENTE", "         3"}, {"DATA", kMarch}, {"BUONI", 10}, {"RESIDUI", 5}}});

    // One AGGABB call per amount. With a value of 10, -15 is 1.5 vouchers and the half case
    // expects 5 to become 4; with 0.10, -0.35 is 3.5 vouchers and 5 becomes 2.
    for (double amount : c.amounts) AGGABB(c.customer, amount);

    for (std::size_t i = 0; i < recnos.size(); ++i) {
        EXPECT_EQ(fieldOf("ABBONAM", recnos[i], "RESIDUI").num(), c.expected[i]) << "pack " << i;
    }
    for (std::uint32_t r : others) EXPECT_EQ(fieldOf("ABBONAM", r, "RESIDUI").num(), 5);
}

// Traces at a value of 10: -50 takes 5 vouchers, 3 from the March pack and 2 from April, giving
// {0, 8}. +50 then refills the newest first, April to 10 and March to 3. At -200 the 13 left both
// go to 0. In the deleted case only April is touched: 10 - 5 = 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoucherRules,
    ::testing::Values(
        VoucherCase{"ServiceOfOneVoucher", "10", {{kMarch, 10, 10}}, "ROSSI MARIO", {-10}, {9}},
        VoucherCase{
            "ItsDeletionGivesItBack", "10", {{kMarch, 10, 10}}, "ROSSI MARIO", {-10, 10}, {10}},
        VoucherCase{"OldestTakenFirst",
                    "10",
                    {{kMarch, 10, 3}, {kApril, 10, 10}},
                    "ROSSI MARIO",
                    {-50},
                    {0, 8}},
        VoucherCase{"GivenBackNewestFirst",
                    "10",
                    {{kMarch, 10, 3}, {kApril, 10, 10}},
                    "ROSSI MARIO",
                    {-50, 50},
                    {3, 10}},
        VoucherCase{"DateOrderNotRecordOrder",
                    "10",
                    {{kApril, 10, 10}, {kMarch, 10, 3}},
                    "ROSSI MARIO",
                    {-50},
                    {8, 0}},
        VoucherCase{"MoreThanLeftStopsAtZero",
                    "10",
                    {{kMarch, 10, 3}, {kApril, 10, 10}},
                    "ROSSI MARIO",
                    {-200},
                    {0, 0}},
        VoucherCase{
            "GivingBackToFullPacksIsDropped", "10", {{kMarch, 10, 10}}, "ROSSI MARIO", {30}, {10}},
        VoucherCase{
            "HalfVoucherRoundedAwayFromZero", "10", {{kMarch, 10, 5}}, "ROSSI MARIO", {-15}, {4}},
        VoucherCase{"ConfirmingAgainUnchangedRaisesByOne",
                    "10",
                    {{kMarch, 10, 5}},
                    "ROSSI MARIO",
                    {-15, 15, -15},
                    {5}},
        VoucherCase{"DecimalVoucherValue", "0.10", {{kMarch, 10, 5}}, "ROSSI MARIO", {-0.35}, {2}},
        VoucherCase{"ZeroVoucherValueTakesNothing",
                    "0",
                    {{kMarch, 10, 3}, {kApril, 10, 10}},
                    "ROSSI MARIO",
                    {-100},
                    {3, 10}},
        VoucherCase{
            "ZeroVoucherValueGivesNothing", "0", {{kMarch, 10, 3}}, "ROSSI MARIO", {100}, {3}},
        VoucherCase{
            "RenamedCustomerFindsNothing", "10", {{kMarch, 10, 3}}, "ROSSI MARIA", {50}, {3}},
        VoucherCase{"EmptyCustomerNameMovesNothing", "10", {{kMarch, 10, 3}}, "", {-10}, {3}},
        VoucherCase{"NameInAnyLetterCase", "10", {{kMarch, 10, 3}}, "rossi mario", {-10}, {2}},
        VoucherCase{"ServiceRowNameWithTrailingBlanks",
                    "10",
                    {{kMarch, 10, 3}},
                    "ROSSI MARIO                             ",
                    {-10},
                    {2}},
        VoucherCase{"DeletedPackIsLeftAlone",
                    "10",
                    {{kMarch, 10, 3, true}, {kApril, 10, 10}},
                    "ROSSI MARIO",
                    {-50},
                    {3, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// Rossi's live packs add up to 4 + 11 = 15, and the deleted pack of 10 is not counted. The name
// matches in any letter case, and an unknown or empty name gives 0.
TEST_F(AccountingTest, VouchersLeftAddUpTheCustomersLivePacks) {
    addRows("CLIENTI", {{{"CODICE", "         1"}, {"CLIENTE", "ROSSI MARIO"}},
                        {{"CODICE", "         2"}, {"CLIENTE", "VERDI LUCA"}}});
    addRows("ABBONAM", {{{"CLIENTE", "         1"}, {"BUONI", 10}, {"RESIDUI", 4}},
                        {{"CLIENTE", "         2"}, {"BUONI", 10}, {"RESIDUI", 7}},
                        {{"CLIENTE", "         1"}, {"BUONI", 20}, {"RESIDUI", 11}}});
    addRows("ABBONAM", {{{"CLIENTE", "         1"}, {"BUONI", 10}, {"RESIDUI", 10}}}, true);
    EXPECT_EQ(RESIABBO("rossi mario"), 15);
    EXPECT_EQ(RESIABBO("VERDI LUCA"), 7);
    EXPECT_EQ(RESIABBO("NERI"), 0);
    EXPECT_EQ(RESIABBO(""), 0);
}

TEST_F(AccountingTest, MachineMinutes) {
    // SOLE GRANDE is seeded before SOLE; the expected 510 and -30 show each move reaches only the
    // row with that exact name.
    const auto m = addRows("MACCHINE", {{{"MACCHINA", "SOLE GRANDE"}, {"RESIDUI", 500}},
                                        {{"MACCHINA", "SOLE"}, {"RESIDUI", 1000}},
                                        {{"MACCHINA", "LETTINO VERTICALE 20"}, {"RESIDUI", 300}}});
    const auto gone = addRows("MACCHINE", {{{"MACCHINA", "DOCCIA"}, {"RESIDUI", 100}}}, true);
    struct Move {
        std::string machine;
        double minutes;
    };
    // SOLE goes 1000 - 30 = 970, then the padded name takes 1000 more, leaving -30. SOLE GRANDE
    // gains 10 despite the lower case, and the 15-letter name takes LETTINO to 300 - 5 = 295. The
    // empty, deleted and unknown names change nothing.
    for (const Move& move : std::vector<Move>{{"SOLE", -30},
                                              {"sole grande", 10},
                                              {"LETTINO VERTICA", -5},  // a service keeps 15
                                              {"", -10},
                                              {"DOCCIA", -10},
                                              {"NESSUNA", -10},
                                              {"SOLE           ", -1000}}) {
        AGGMAC(move.machine, move.minutes);
    }
    EXPECT_EQ(fieldOf("MACCHINE", m[0], "RESIDUI").num(), 510);
    EXPECT_EQ(fieldOf("MACCHINE", m[1], "RESIDUI").num(), -30);  // minutes may go below 0
    EXPECT_EQ(fieldOf("MACCHINE", m[2], "RESIDUI").num(), 295);
    EXPECT_EQ(fieldOf("MACCHINE", gone[0], "RESIDUI").num(), 100);
    EXPECT_EQ(RESIMACC("SOLE"), -30);
    EXPECT_EQ(RESIMACC("Sole Grande"), 510);
    EXPECT_EQ(RESIMACC("DOCCIA"), 0);
    EXPECT_EQ(RESIMACC(""), 0);
}

// The lists start with an empty entry, then give the live type names sorted and padded. Lookups
// match in any letter case and by leading part, and give 0 when nothing live matches, as the
// deleted ANNULLATO shows.
TEST_F(AccountingTest, TypeListsAndLookups) {
    addRows("TIPIPRE", {{{"TIPO", "VISO"}, {"MINUTI", 8}, {"PREZZO", 6.5}},
                        {{"TIPO", "CORPO"}, {"MINUTI", 12}, {"PREZZO", 10}},
                        {{"TIPO", "CORPO INTEGRALE"}, {"MINUTI", 20}, {"PREZZO", 15}}});
    addRows("TIPIPRE", {{{"TIPO", "ANNULLATO"}, {"MINUTI", 1}}}, true);
    addRows("TIPIABB", {{{"TIPO", "DIECI"}, {"BUONI", 10}, {"PREZZO", 90}},
                        {{"TIPO", "CINQUE"}, {"BUONI", 5}, {"PREZZO", 47.5}}});
    // Names are padded to 20 characters, so CORPO carries 15 blanks and CORPO INTEGRALE 5.
    const std::string pad(20, ' ');
    EXPECT_EQ(ATIPIPRE(), (std::vector<std::string>{"", "CORPO" + pad.substr(5),
                                                    "CORPO INTEGRALE" + pad.substr(15),
                                                    "VISO" + pad.substr(4)}));
    EXPECT_EQ(ATIPIABB(),
              (std::vector<std::string>{"", "CINQUE" + pad.substr(6), "DIECI" + pad.substr(5)}));
    EXPECT_EQ(MINUTPP("corpo"), 12);  // the shorter name sorts first
    EXPECT_EQ(MINUTPP("CORPO INTEG"), 20);
    EXPECT_EQ(MINUTPP("ANNULLATO"), 0);
    EXPECT_EQ(MINUTPP(""), 0);
    EXPECT_EQ(BUONTPA("CINQUE"), 5);
    EXPECT_EQ(PREZTPA("CINQUE"), 47.5);
    EXPECT_EQ(BUONTPA("VENTI"), 0);
    EXPECT_EQ(PREZTPA(""), 0);
}

TEST_F(AccountingTest, EmptyTypeTablesGiveOnlyTheEmptyName) {
    EXPECT_EQ(ATIPIPRE(), std::vector<std::string>{""});
    EXPECT_EQ(ATIPIABB(), std::vector<std::string>{""});
}

// Area 1 is left open on MACCHINE record 2 before the services run, to show that they do their
// work in areas of their own.
TEST_F(AccountingTest, CallersWorkAreaAndRecordPointerStayPut) {
    addRows("CLIENTI", {{{"CODICE", "         1"}, {"CLIENTE", "ROSSI MARIO"}}});
    addRows("ABBONAM", {{{"CLIENTE", "         1"}, {"BUONI", 10}, {"RESIDUI", 10}}});
    addRows("MACCHINE", {{{"MACCHINA", "A"}, {"RESIDUI", 10}}, {{"MACCHINA", "B"}}});
    engine::WorkAreas::select(1);
    engine::WorkArea& caller = engine::WorkAreas::current();
    caller.open("MACCHINE", engine::OpenOptions::sharedAs());
    caller.goTo(2);

    AGGMAC("A", -3);
    AGGABB("ROSSI MARIO", -10);
    // One voucher taken from 10 leaves 9, and 3 minutes from 10 leave 7.
    EXPECT_EQ(RESIABBO("ROSSI MARIO"), 9);
    EXPECT_EQ(RESIMACC("A"), 7);
    ATIPIPRE();

    EXPECT_EQ(engine::WorkAreas::currentNumber(), 1);
    EXPECT_EQ(caller.alias(), "MACCHINE");
    EXPECT_EQ(caller.recno(), 2u);
    EXPECT_EQ(engine::WorkAreas::openAreas(), std::vector<int>{1});
}

// A voucher value that does not parse reads as 0, and a zero value moves no vouchers, so the pack
// keeps its 10.
TEST_F(AccountingTest, FailedVoucherValueLoadingIsNotAVoucherMove) {
    addRows("CLIENTI", {{{"CODICE", "         1"}, {"CLIENTE", "ROSSI MARIO"}}});
    const auto pack =
        addRows("ABBONAM", {{{"CLIENTE", "         1"}, {"BUONI", 10}, {"RESIDUI", 10}}});
    writeFile("VELT.CFG", "[Vars]\r\nCFG_PREZZO=Cdieci\r\n");  // no number: 0
    AGGABB("ROSSI MARIO", -10);
    EXPECT_EQ(fieldOf("ABBONAM", pack[0], "RESIDUI").num(), 10);
}

// The prompt of a station that tells the station holding the lock to let go once the busy
// message shows.
struct ReleasingPrompt : ScriptedPrompt {
    // Write end of the release pipe; set back to -1 after the one write, so the child is released
    // once.
    int releaseFd = -1;
    void openWaitBox(const WaitBoxSpec& spec) override {
        ScriptedPrompt::openWaitBox(spec);
        // Only the busy text sends the release, so the child lets go after the update has started
        // waiting.
        if (releaseFd >= 0 && spec.text == "Il sistema \xE8 momentaneamente occupato...") {
            const char go = 'x';
            if (write(releaseFd, &go, 1) != 1) ADD_FAILURE() << "the other station is gone";
            releaseFd = -1;
        }
    }
};

// The child locks SOLE's row before AGGMAC runs, so the update must wait. The busy box releases
// the child, and then the update lands: 100 - 10 = 90.
TEST_F(AccountingTest, LockedMachineRowIsWaitedForWithTheBusyMessage) {
    const auto m = addRows("MACCHINE", {{{"MACCHINA", "SOLE"}, {"RESIDUI", 100}}});
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    // A separate process holds the row lock as another station would.
    const pid_t child = fork();
    if (child == 0) {
        engine::WorkAreas::select(0);
        engine::WorkArea& area = engine::WorkAreas::current();
        area.open("MACCHINE", engine::OpenOptions::sharedAs());
        const bool locked = area.lockRow(m[0]);
        const char byte = locked ? '1' : '0';
        // Distinct exit codes for a failed write or read make the parent's status check fail.
        if (write(ready[1], &byte, 1) != 1) _exit(2);
        char go = 0;
        if (read(release[0], &go, 1) != 1) _exit(3);
        area.close();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    // '1' means the child holds the lock; without it the wait would not be exercised.
    ASSERT_EQ(byte, '1');
    ReleasingPrompt seam;
    seam.releaseFd = release[1];
    {
        ScopedPrompt use(seam);
        // The quiet 3 seconds pass on the clock, a few milliseconds at every try.
        clock::ScopedClock set(Date::fromYmd(2024, 1, 1));
        // At 5 ms per clock read, the 3 quiet seconds pass after about 600 reads, with no real
        // sleep.
        set.advanceOnEveryRead(std::chrono::milliseconds(5));
        AGGMAC("SOLE", -10);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Status 0 means the child got the release byte and closed its area normally.
    EXPECT_EQ(status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
    EXPECT_EQ(fieldOf("MACCHINE", m[0], "RESIDUI").num(), 90);
    ASSERT_FALSE(seam.waitTexts.empty());
    EXPECT_EQ(seam.waitTexts.front(), "Il sistema \xE8 momentaneamente occupato...");
    // The busy box must be closed again once the update finished.
    EXPECT_FALSE(seam.waitBox.has_value());
}

// Another station holds the lock of a pack the update passes over (a full one when giving back,
// an empty one when taking): the update neither waits for it nor shows the busy message.
TEST_F(AccountingTest, PacksPassedOverAreNotLocked) {
    // Traces: giving back 10 (one voucher) skips the full, locked April pack, so March goes from 5
    // to 6; taking one skips the empty, locked March pack, so April goes from 10 to 9.
    struct Case {
        const char* name;
        const char* code;  // the customer: each case its own
        const char* customer;
        double amount;           // > 0 gives back, < 0 takes
        int lockedPack;          // index of the pack the other station holds
        std::vector<int> left;   // RESIDUI of the March and the April pack, before
        std::vector<int> after;  // and after
    } cases[] = {
        {"giving back passes over the full newest pack",
         "         1",
         "ROSSI MARIO",
         10,
         1,
         {5, 10},
         {6, 10}},
        {"taking passes over the empty oldest pack",
         "         2",
         "BIANCHI ANNA",
         -10,
         0,
         {0, 10},
         {0, 9}},
    };
    // All customers are added before the loop; each case works on its own code, so its packs never
    // mix with the other case's.
    for (const Case& c : cases) addRows("CLIENTI", {{{"CODICE", c.code}, {"CLIENTE", c.customer}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto packs = addRows(
            "ABBONAM",
            {{{"CLIENTE", c.code}, {"DATA", kMarch}, {"BUONI", 10}, {"RESIDUI", c.left[0]}},
             {{"CLIENTE", c.code}, {"DATA", kApril}, {"BUONI", 10}, {"RESIDUI", c.left[1]}}});
        int ready[2], done[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(done), 0);
        const pid_t child = fork();
        if (child == 0) {
            engine::WorkAreas::select(0);
            engine::WorkArea& area = engine::WorkAreas::current();
            area.open("ABBONAM", engine::OpenOptions::sharedAs());
            const char byte = area.lockRow(packs[c.lockedPack]) ? '1' : '0';
            if (write(ready[1], &byte, 1) != 1) _exit(2);
            // Held until the update is over, at most 3 s (an update that waits ends then).
            pollfd wait{done[0], POLLIN, 0};
            // Returns when the parent writes to done or after 3000 ms, whichever comes first.
            poll(&wait, 1, 3000);
            area.close();
            _exit(0);
        }
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        ASSERT_EQ(byte, '1');
        ScriptedPrompt seam;
        {
            ScopedPrompt use(seam);
            AGGABB(c.customer, c.amount);
        }
        // Sent only after AGGABB returned, so the lock was held for the whole update.
        ASSERT_EQ(write(done[1], "x", 1), 1);
        waitpid(child, nullptr, 0);
        for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
        // No busy message shows the update never tried the locked pack.
        EXPECT_EQ(seam.waitTexts, std::vector<std::string>{});
        EXPECT_EQ(fieldOf("ABBONAM", packs[0], "RESIDUI").num(), c.after[0]);
        EXPECT_EQ(fieldOf("ABBONAM", packs[1], "RESIDUI").num(), c.after[1]);
    }
}

// Two stations spend vouchers and minutes of the same customer and machine at once: every move
// must reach the tables.
TEST_F(AccountingTest, TwoProcessesLoseNoMove) {
    // Rounds per station; each round takes one voucher and 1 or 2 minutes.
    constexpr int kRounds = 500;
    addRows("CLIENTI", {{{"CODICE", "         1"}, {"CLIENTE", "ROSSI MARIO"}}});
    const auto packs =
        addRows("ABBONAM",
                {{{"CLIENTE", "         1"}, {"DATA", kMarch}, {"BUONI", 999}, {"RESIDUI", 999}},
                 {{"CLIENTE", "         1"}, {"DATA", kApril}, {"BUONI", 999}, {"RESIDUI", 999}}});
    const auto machine = addRows("MACCHINE", {{{"MACCHINA", "SOLE"}, {"RESIDUI", 50000}}});
    std::vector<pid_t> children;
    for (int station = 1; station <= 2; ++station) {
        const pid_t pid = fork();
        if (pid == 0) {
            // An exception leaves through _exit(1), so the parent sees the failure and the child
            // never runs on into the test's remaining code or teardown.
            try {
                for (int i = 0; i < kRounds; ++i) {
                    AGGABB("ROSSI MARIO", -10);  // one voucher
                    AGGMAC("SOLE", -station);    // 1 or 2 minutes
                }
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 2 × 500 = 1000 vouchers come out of 1998; the March pack's 999 go first, so it ends at 0.
    EXPECT_EQ(fieldOf("ABBONAM", packs[0], "RESIDUI").num(), 0);
    // April keeps 1998 - 1000 = 998.
    EXPECT_EQ(fieldOf("ABBONAM", packs[1], "RESIDUI").num(), 999 * 2 - 2 * kRounds);
    // The stations take 1 and 2 minutes per round: 3 × 500 = 1500 off 50000, which only holds if
    // no update overwrote another.
    EXPECT_EQ(fieldOf("MACCHINE", machine[0], "RESIDUI").num(), 50000 - 3 * kRounds);
}

}  // namespace
}  // namespace velt::test
