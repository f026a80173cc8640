#include "users/scramble.h"

#include <gtest/gtest.h>

#include <string>

namespace velt::users {
namespace {

// The stored form keeps the length, undoes itself, hides the clear text, and stays text.
TEST(Scramble, KeepsTheLengthUndoesItselfAndHidesTheText) {
    const std::string cases[] = {
        "MARIO               ",   // an id as stored: upper case, blank-padded to 20
        "Segreta1            ",   // a password keeps its letter case
        "                    ",   // blanks alone
        "~!\"#$%&'()*+,-./0123",  // the edges of the printable range
        "NICOL\xD2",              // a Windows-1252 letter is kept as it is
        "",
    };
    for (const std::string& clear : cases) {
        SCOPED_TRACE(clear);
        const std::string stored = scramble(clear);
        EXPECT_EQ(stored.size(), clear.size());
        EXPECT_EQ(scramble(stored), clear);
        for (std::size_t i = 0; i < clear.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(stored[i]);
            if (static_cast<unsigned char>(clear[i]) < 0x80) {
                EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "position " << i;
            } else {
                EXPECT_EQ(stored[i], clear[i]) << "position " << i;
            }
        }
        if (!clear.empty()) {
            EXPECT_NE(stored, clear);
        }
    }
}

// The blank padding must not stay blank, or the stored password would show its length; and
// one letter comes out differently at different places, so the form is keyed by position.
TEST(Scramble, PaddingIsNotBlankAndTheKeyChangesWithThePosition) {
    const std::string stored = scramble(std::string(20, ' '));
    EXPECT_EQ(stored.find(' '), std::string::npos) << stored;
    const std::string letters = scramble(std::string(20, 'A'));
    int distinct = 0;
    for (std::size_t i = 1; i < letters.size(); ++i) distinct += letters[i] != letters[0];
    EXPECT_GT(distinct, 15) << letters;
}

}  // namespace
}  // namespace velt::users
