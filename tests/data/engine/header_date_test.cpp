// The date in a table's header is the clock's today, written with the change that made it.
#include <gtest/gtest.h>

#include "data/engine/dbf_file.h"
#include "data/engine/work_areas.h"
#include "engine_test_support.h"
#include "util/clock.h"

namespace velt::engine {
namespace {

using testing::TempDir;

// The table is created on a day that differs from both case days, so a header date that a change
// failed to rewrite would show up.
TEST(HeaderDate, AChangeStampsTheClocksDay) {
    TempDir dir;
    {
        clock::ScopedClock set(Date::fromYmd(2023, 12, 31), 10 * 3600);
        createTable(dir.file("T"), {{"NOME", 'C', 10, 0}});
    }
    struct Case {
        const char* what;
        Date day;
        std::function<void(WorkArea&)> change;
    };
    // Days past the end of a month, and a leap day: 2024-02-29 gives header bytes 124, 2, 29.
    const Case cases[] = {
        {"append", Date::fromYmd(2024, 2, 29), [](WorkArea& a) { a.append(); }},
        {"update", Date::fromYmd(2024, 3, 1),
         [](WorkArea& a) {
             a.goTop();
             a.put("NOME", Value("Rossi"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The clock is set before the open, so the change stamps the case's day.
        clock::ScopedClock set(c.day, 9 * 3600);
        WorkArea a(1);
        ASSERT_TRUE(a.open(dir.file("T"), OpenOptions::exclusive("T")));
        c.change(a);
        // The header is read only after close, so the date has been written out to the file by
        // then.
        a.close();
        const std::string bytes = testing::readFile(dir.file("T.DBF"));
        // The header holds the year less 1900, then the month and the day, one byte each.
        EXPECT_EQ(bytes[1], c.day.year() - 1900);
        EXPECT_EQ(bytes[2], c.day.month());
        EXPECT_EQ(bytes[3], c.day.day());
    }
}

}  // namespace
}  // namespace velt::engine
