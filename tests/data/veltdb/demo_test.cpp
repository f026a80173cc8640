// veltdb demo: the folder it writes passes the folder check, opens without a message, holds what
// a salon holds, and its residuals and lamp minutes are exactly what its services spent, by the
// program's own accounting rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "../engine/engine_test_support.h"
#include "../temp_folder.h"
#include "data/engine/settings.h"
#include "data/engine/work_areas.h"
#include "data/upgrade.h"
#include "data/veltdb/demo_command.h"
#include "data/veltdb/veltdb_commands.h"
#include "services/accounting.h"
#include "util/prompt.h"
#include "veltdb_run.h"

namespace velt::veltdb {
namespace {

using engine::testing::TempDir;

using testing::Result;
using testing::veltdb;

// Every live row of a table of the current folder, each as field name -> value.
std::vector<std::map<std::string, Value>> rowsOf(const std::string& table) {
    engine::WorkArea a(1);
    EXPECT_TRUE(a.open(table + ".DBF", engine::OpenOptions::sharedAs()));
    std::vector<std::map<std::string, Value>> rows;
    for (a.goTop(); !a.eof(); a.skip()) {
        std::map<std::string, Value> row;
        for (const auto& f : a.fields()) row[f.name] = a.get(f.name);
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST(Demo, NewFolderPassesTheCheck) {
    TempDir dir;
    const std::string folder = dir.file("Salone prova");
    Result made = veltdb({"demo", folder, "--services", "400"});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_NE(made.out.find("300 clienti, 3 macchine"), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("400 prestazioni."), std::string::npos) << made.out;
    Result checked = veltdb({"check", folder});
    EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out, "");
}

TEST(Demo, NeverWritesOverAFolderWithFilesAndRefusesBadCounts) {
    TempDir dir;
    test::writeFile(dir.file("CLIENTI.DBF"), "dati del salone");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"demo", dir.path()}, "non \xC3\xA8 vuota"},
        {{"demo", dir.file("CLIENTI.DBF")}, "non \xC3\xA8 una cartella"},
        {{"demo", dir.file("nuova"), "--services", "-1"},
         "--services vuole un numero intero da 0 a 30000"},
        {{"demo", dir.file("nuova"), "--services", "30001"}, "non \"30001\""},
        {{"demo", dir.file("nuova"), "--services", "mille"}, "non \"mille\""},
        {{"demo"}, "uso: veltdb demo CARTELLA [--services N]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Result r = veltdb(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(test::readFile(dir.file("CLIENTI.DBF")), "dati del salone");
    EXPECT_FALSE(std::filesystem::exists(dir.file("nuova")));
}

// One demo salon for the tests below, written into a folder that is the current folder.
class DemoSalonFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        salon = makeDemoSalon(400, Date::fromYmd(2026, 12, 12));
        writeDemoSalon(salon, folder.path());
        engine::settings() = engine::Settings();
    }
    void TearDown() override { engine::WorkAreas::closeAll(); }

    test::TempFolder folder;
    DemoSalon salon;
};

TEST_F(DemoSalonFolder, ProgramStartsWithoutAMessage) {
    const std::string indexBefore = test::readFile(folder / "PRESTAZI.NTX");
    ScriptedPrompt seen;
    ScopedPrompt use(seen);
    EXPECT_TRUE(AGGIORNADATABASE());
    EXPECT_EQ(seen.messages(), std::vector<std::string>{});
    for (const std::string& text : seen.waitTexts)
        EXPECT_EQ(text, "Verifica archivi in corso...");  // nothing converted, nothing rebuilt
    EXPECT_EQ(test::readFile(folder / "PRESTAZI.NTX"), indexBefore);
}

TEST_F(DemoSalonFolder, HoldsWhatASalonHolds) {
    const auto customers = rowsOf("CLIENTI");
    ASSERT_EQ(customers.size(), 300u);
    std::set<std::string> names;
    int accented = 0, discounted = 0, carded = 0;
    std::set<std::string> cards;
    for (const auto& c : customers) {
        std::string upper = c.at("CLIENTE").text();
        for (char& ch : upper)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        names.insert(upper);
        if (upper.find_first_of("\xE0\xE8\xE9\xEC\xF2\xF9") != std::string::npos) ++accented;
        if (c.at("SCONTO").num() > 0) ++discounted;
        const std::string card = c.at("BARRE").text();
        if (card.find_first_not_of(' ') != std::string::npos) {
            ++carded;
            cards.insert(card);
            EXPECT_EQ(card.find_first_not_of("0123456789"), std::string::npos) << card;
        }
        EXPECT_FALSE(c.at("NATOIL").date().isEmpty());
    }
    EXPECT_EQ(names.size(), 300u) << "names are unique with letter case ignored";
    EXPECT_GT(accented, 0);
    EXPECT_GT(discounted, 0);
    EXPECT_LT(discounted, 100) << "a few discounts";
    EXPECT_GT(carded, 0);
    EXPECT_EQ(cards.size(), static_cast<std::size_t>(carded)) << "card codes are unique";
    EXPECT_EQ(rowsOf("MACCHINE").size(), 3u);
    EXPECT_EQ(rowsOf("PRESTAZI").size(), 400u);
    EXPECT_FALSE(rowsOf("TIPIPRE").empty());
    EXPECT_FALSE(rowsOf("TIPIABB").empty());

    // The reminders' rules: born today, or born ten days after today's date in the birth year.
    int today = 0, either = 0;
    for (Date d = Date::fromYmd(2027, 1, 1); d.year() == 2027; d = d + 1) {
        bool now = false, inTen = false;
        for (const auto& c : customers) {
            const Date born = c.at("NATOIL").date();
            now = now || (born.month() == d.month() && born.day() == d.day());
            const Date remind = born - 10;
            inTen = inTen || (remind.month() == d.month() && remind.day() == d.day());
        }
        today += now;
        either += now || inTen;
    }
    EXPECT_GE(today, 365 * 8 / 10);
    EXPECT_GE(either, 365 * 95 / 100);
}

// Residuals equal vouchers bought less what the services paid by vouchers took, each pack
// within 0 and its vouchers and spent oldest first; each machine's minutes are its lamp life
// less its services' minutes. Then the program's own rules give everything back: every pack is
// full again and every machine at its full lamp life.
TEST_F(DemoSalonFolder, ResidualsAndMinutesAreWhatTheServicesSpent) {
    const auto services = rowsOf("PRESTAZI");
    const auto customers = rowsOf("CLIENTI");
    const double voucher = 5.0;
    std::map<std::string, std::string> codeOf;
    for (const auto& c : customers) codeOf[c.at("CLIENTE").text()] = c.at("CODICE").text();
    std::map<std::string, double> spent, minutesOn;
    int paidByVouchers = 0;
    for (const auto& s : services) {
        if (s.at("ABBONAM").logical()) {
            spent[codeOf.at(s.at("CLIENTE").text())] += s.at("PREZZO").num() / voucher;
            ++paidByVouchers;
        }
        minutesOn[s.at("MACCHINA").text()] += s.at("MINUTI").num();
    }
    EXPECT_GT(paidByVouchers, 0);
    EXPECT_LT(paidByVouchers, static_cast<int>(services.size()));

    // In the ABBONAM order: by customer code, then date.
    engine::WorkArea packs(1);
    ASSERT_TRUE(packs.open("ABBONAM.DBF", engine::OpenOptions::sharedAs()));
    packs.addIndex("ABBONAM.NTX");
    std::map<std::string, double> bought, left;
    std::map<std::string, bool> seenRoom;  // a pack not yet emptied was met
    for (packs.goTop(); !packs.eof(); packs.skip()) {
        const std::string code = packs.get("CLIENTE").text();
        const double b = packs.get("BUONI").num(), r = packs.get("RESIDUI").num();
        EXPECT_GE(r, 0);
        EXPECT_LE(r, b);
        if (seenRoom[code]) {
            EXPECT_EQ(r, b) << "a newer pack was touched before an older one";
        }
        if (r > 0) seenRoom[code] = true;
        bought[code] += b;
        left[code] += r;
    }
    packs.close();
    for (const auto& [code, b] : bought) EXPECT_EQ(left[code], b - spent[code]) << code;
    for (const auto& [code, s] : spent) EXPECT_TRUE(bought.count(code)) << code;

    for (const auto& m : rowsOf("MACCHINE")) {
        std::string name = m.at("MACCHINA").text().substr(0, 15);
        EXPECT_EQ(m.at("RESIDUI").num(), m.at("DURATA").num() * 60 - minutesOn[name]) << name;
        EXPECT_GT(m.at("RESIDUI").num(), 0);
    }

    for (const auto& s : services) {
        if (s.at("ABBONAM").logical()) AGGABB(s.at("CLIENTE").text(), s.at("PREZZO").num());
        AGGMAC(s.at("MACCHINA").text(), s.at("MINUTI").num());
    }
    for (const auto& p : rowsOf("ABBONAM")) EXPECT_EQ(p.at("RESIDUI").num(), p.at("BUONI").num());
    for (const auto& m : rowsOf("MACCHINE"))
        EXPECT_EQ(m.at("RESIDUI").num(), m.at("DURATA").num() * 60);
}

}  // namespace
}  // namespace velt::veltdb
