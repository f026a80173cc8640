/*
 * Drives POPMSG through a ScriptedPrompt installed by ScopedPrompt, which hands out scripted
 * button answers and records the boxes shown, the beeps, the wait box and its page count. The
 * tests check what each message kind returns for a pressed button, how semicolons and DOS letters
 * are turned into text, that the wait box keeps its first text until an update, and that a print
 * form counts pages.
 */
#include "util/messages.h"

#include <gtest/gtest.h>

#include "util/prompt.h"

using namespace velt;

TEST(Popmsg, KindsAndResults) {
    // Each case gets one scripted answer. The info kind returns nil without a beep, the question
    // kinds beep once, and the three-way kind returns the button code instead of a boolean.
    struct Case {
        int kind;
        int button;
        Value expected;
        int beeps;
    } cases[] = {
        {msg::kInfo, button::kOk, Value(), 0},
        {msg::kOkCancel, button::kOk, Value(true), 1},
        {msg::kOkCancel, button::kCancel, Value(false), 1},
        {msg::kYesNoCancel, button::kNo, Value(button::kNo), 1},
        {msg::kYesNo, button::kYes, Value(true), 1},
        {msg::kYesNoDefaultNo, button::kNo, Value(false), 1},
        {msg::kStopOkCancel, button::kCancel, Value(false), 1},
    };
    for (const auto& c : cases) {
        ScriptedPrompt p;
        ScopedPrompt use(p);
        p.answers.push_back(c.button);
        EXPECT_EQ(POPMSG(std::string("x"), c.kind), c.expected) << c.kind;
        EXPECT_EQ(p.beeps, c.beeps) << c.kind;
        ASSERT_EQ(p.shown.size(), 1u);
        EXPECT_EQ(p.shown[0].caption, "Attenzione");
    }
    ScriptedPrompt p;
    ScopedPrompt use(p);
    // A kind one past the last listed one returns nil and shows no box at all.
    EXPECT_TRUE(POPMSG(std::string("x"), msg::kStopOkCancel + 1).isNil());
    EXPECT_TRUE(p.shown.empty());
}

TEST(Popmsg, LineBreaksAndDosLetters) {
    ScriptedPrompt p;
    ScopedPrompt use(p);
    // A semicolon becomes a CRLF line break, and two semicolons leave an empty line between.
    POPMSG(std::string("uno;due"), msg::kInfo);
    POPMSG(std::string("uno;;due"), msg::kInfo);
    // The DOS-coded letter must come out as the byte the expected text holds.
    POPMSG(std::string("perch\x8A"), msg::kInfo);
    EXPECT_EQ(p.messages(),
              (std::vector<std::string>{"uno\r\ndue", "uno\r\n\r\ndue", "perch\xE8"}));
}

TEST(Popmsg, WaitBoxKeepsTextUnlessUpdated) {
    ScriptedPrompt p;
    ScopedPrompt use(p);
    POPMSG(std::string("primo"));
    EXPECT_EQ(CURMSG(), "primo");
    // A second plain message does not replace the text of the wait box already open.
    POPMSG(std::string("secondo"));
    EXPECT_EQ(CURMSG(), "primo");
    EXPECT_EQ(p.waitBox->text, "primo");
    PopMsgOptions update;
    update.lUpdate = true;
    POPMSG(std::string("terzo"), std::nullopt, update);
    EXPECT_EQ(CURMSG(), "terzo");
    EXPECT_EQ(p.waitBox->caption, "Attendere");
    POPMSG(std::string("domanda"), msg::kOkCancel);  // a modal box closes the wait box first
    EXPECT_FALSE(CURMSG().has_value());
    EXPECT_FALSE(p.waitBox.has_value());
}

TEST(Popmsg, PrintFormCountsPages) {
    ScriptedPrompt p;
    ScopedPrompt use(p);
    PopMsgOptions print;
    print.lPrint = true;
    // With no text and the print option, a wait box opens in print form.
    POPMSG(std::nullopt, std::nullopt, print);
    ASSERT_TRUE(p.waitBox && p.waitBox->printForm);
    PopMsgOptions next;
    next.lNextPage = true;
    for (int i = 1; i <= 3; ++i) {
        // Each next-page call raises the page count by one, from 1 to 3.
        POPMSG(std::nullopt, std::nullopt, next);
        EXPECT_EQ(p.waitPage, i);
    }
    // A call with no arguments closes the wait box.
    POPMSG();
    EXPECT_FALSE(p.waitBox.has_value());
}
