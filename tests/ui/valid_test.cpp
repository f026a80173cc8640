/*
 * Tests how dialogs validate their fields and how they close. Each test builds a dialog from
 * resource text and binds its edit fields and buttons to variables. A modal run then drives key
 * presses and clicks, while a scripted prompt answers each message and records it. EntryForm makes
 * every field's change hook set the dialog's modified flag, and its close check is VALIDCLOSE, so
 * a changed form asks before Escape or Cancel closes it, and a confirm runs the field rules.
 * WatchingPrompt lets a test look at the dialog while a message is up, which is when the red mark
 * under a refused field exists.
 */
#include "ui/valid.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "ui/buttons.h"
#include "ui/combobox.h"
#include "ui/get.h"
#include "ui/qtext.h"
#include "ui/ui_test_support.h"
#include "util/prompt.h"

using namespace velt;

namespace {
// Resource text for dialog ENTRY. The four edit ids 101 to 104 and the button ids 201 and 202 are
// the ones EntryForm passes to ReDefine.
const char* kEntry = R"(
ENTRY DIALOG 0, 0, 200, 100
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Aggiungi"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT           "Nome:", -1, 5, 10, 30, 8
    EDITTEXT        101, 40, 8, 80, 13
    EDITTEXT        102, 40, 28, 40, 13
    EDITTEXT        103, 40, 48, 40, 13
    EDITTEXT        104, 130, 8, 40, 13
    DEFPUSHBUTTON   "&Conferma", 201, 10, 80, 40, 15
    PUSHBUTTON      "&Annulla", 202, 55, 80, 40, 15
END
)";

// Strips trailing blanks only. "ROSSI   " becomes "ROSSI", and an all-blank string becomes empty,
// so the name rule fails on the 20 blanks the form starts with.
std::string trim(const std::string& s) {
    size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// The entry form of the tests: name required, date, a price of three digits, and a field
// disabled by its when condition whose rule always fails.
struct EntryForm {
    // Declared before dlg, so the template is in place when dlg is built from "ENTRY", because
    // members are initialised in declaration order.
    test::ScopedTemplate form{kEntry};
    TDialog dlg{"ENTRY"};
    // Blank-padded, so the required-name rule sees an empty name until something is typed.
    std::string name = std::string(20, ' ');
    Date when;
    double price = 0;
    std::string locked = std::string(5, ' ');
    TGet* nameGet;
    TGet* dateGet;
    TGet* priceGet;
    TGet* lockedGet;
    TButton* confirm;
    TButton* cancel;

    EntryForm() {
        nameGet = TGet::ReDefine(101, dlg, name, "@!");
        // The rule reads the form's own name member through this, so it judges the value bound to
        // the field.
        nameGet->setValidRule([this] { return !trim(name).empty(); });
        dateGet = TGet::ReDefine(102, dlg, when);
        priceGet = TGet::ReDefine(103, dlg, price, "@E 999.99");
        lockedGet = TGet::ReDefine(104, dlg, locked);
        // A when condition of false keeps this field disabled. Its rule also fails, yet the tests
        // expect only one message, so a disabled field's rule is not reported.
        lockedGet->bWhen = [] { return false; };
        lockedGet->setValidRule([] { return false; });
        // Runs after the four fields are defined, so each of them gets the hook. The buttons are
        // defined below and are not reached by this loop.
        for (TControl* c : dlg.aControls) c->bChange = [this] { dlg.lModify = true; };
        // Cargo 1 marks a confirmation. When the close is refused, the test expects Cargo to be
        // empty again.
        confirm = TButton::ReDefine(201, dlg, [this] {
            dlg.Cargo = 1;
            dlg.End(1);
        });
        cancel = TButton::ReDefine(202, dlg, [this] {
            dlg.Cargo = 2;
            dlg.End(2);
        });
        // Passing true makes VALIDCLOSE ask before a changed form closes. One test passes false
        // instead.
        dlg.bValid = [this] { return VALIDCLOSE(dlg, true); };
    }
};

// A scripted seam that also looks at the dialog while each message shows.
struct WatchingPrompt : ScriptedPrompt {
    // Optional hook, called before the scripted answer is returned, while the message is still
    // showing.
    std::function<void()> onMessage;
    int showMessage(int kind, const std::string& text, const std::string& caption) override {
        if (onMessage) onMessage();
        return ScriptedPrompt::showMessage(kind, text, caption);
    }
};

QLineEdit* edit(TControl* c) {
    return qobject_cast<QLineEdit*>(c->hWnd.data());
}
}  // namespace

TEST(Valid, CancellingAChangedFormAsksWithNoPreselectedAndNoKeepsIt) {
    EntryForm f;
    WatchingPrompt p;
    ScopedPrompt use(p);
    // Answers in order: No to the question raised by Escape, No to the first Cancel click, Yes to
    // the second Cancel click. That makes three questions in all.
    p.answers = {button::kNo, button::kNo, button::kYes};
    bool stillOpen = false, focusKept = false, focusBack = false;
    test::runModal(f.dlg, [&] {
        f.priceGet->SetFocus();
        QApplication::processEvents();
        // Typing fires the change hook, so the form counts as changed and Escape has to ask.
        test::type(f.priceGet->hWnd, "7");
        QTest::keyClick(f.dlg.hWnd, Qt::Key_Escape);
        stillOpen = f.dlg.isOpen();
        focusKept = f.priceGet->hWnd && f.priceGet->hWnd->hasFocus();
        // The cancel button takes the focus when clicked; No gives it back to the field.
        f.cancel->SetFocus();
        QApplication::processEvents();
        QTest::mouseClick(f.cancel->hWnd, Qt::LeftButton);
        QApplication::processEvents();
        focusBack = f.dlg.isOpen() && f.priceGet->hWnd->hasFocus();
        QTest::mouseClick(f.cancel->hWnd, Qt::LeftButton);  // asked again: Yes closes
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(focusKept);
    EXPECT_TRUE(focusBack);
    ASSERT_EQ(p.messages().size(), 3u);
    EXPECT_EQ(p.shown[0].text, "Annullo le modifiche?");
    EXPECT_EQ(p.shown[0].kind, msg::kYesNoDefaultNo);
    // The result is 2 because the Yes came from the cancel button's End(2).
    EXPECT_EQ(f.dlg.nResult, 2);
    EXPECT_FALSE(f.dlg.isOpen());
}

TEST(Valid, UnchangedFormClosesWithoutAsking) {
    EntryForm f;
    ScriptedPrompt p;
    ScopedPrompt use(p);
    // Nothing is typed, so the modified flag stays false and Escape closes at once. The result is
    // 2, as with Cancel, but Cargo stays empty, which tells Escape apart from the button.
    test::runModal(f.dlg, [&] { QTest::keyClick(f.dlg.hWnd, Qt::Key_Escape); });
    EXPECT_TRUE(p.shown.empty());
    EXPECT_EQ(f.dlg.nResult, 2);
    EXPECT_TRUE(f.dlg.Cargo.isNil());  // Escape leaves Cargo empty
}

TEST(Valid, RequiredFieldFailsOnceMarkedRedAndTakesTheFocus) {
    EntryForm f;
    WatchingPrompt p;
    ScopedPrompt use(p);
    QRect mark;
    QColor markColour;
    QRect field;
    // The mark widget is looked up while the message is up, because after the refusal it is gone.
    p.onMessage = [&] {
        auto* m = f.dlg.hWnd->findChild<QWidget*>(QStringLiteral("validMark"));
        if (!m) return;
        mark = m->geometry();
        markColour = m->palette().color(QPalette::Window);
        field = f.nameGet->hWnd->geometry();
    };
    bool open = false, focused = false;
    test::runModal(f.dlg, [&] {
        // Focus starts on the price field, so the test shows the focus moving to the failing name
        // field.
        f.priceGet->SetFocus();
        QApplication::processEvents();
        QTest::mouseClick(f.confirm->hWnd, Qt::LeftButton);
        open = f.dlg.isOpen();
        focused = f.nameGet->hWnd->hasFocus();
        EXPECT_EQ(f.dlg.hWnd->findChild<QWidget*>(QStringLiteral("validMark")), nullptr);
        EXPECT_TRUE(f.dlg.Cargo.isNil());  // cleared: a later close is not a confirmation
    });
    EXPECT_TRUE(open);
    EXPECT_TRUE(focused);
    // Once, and not for the disabled field whose rule fails too.
    EXPECT_EQ(p.messages(), std::vector<std::string>{"Campo non valido."});
    EXPECT_EQ(p.shown[0].kind, msg::kInfo);
    EXPECT_EQ(markColour, QColor(255, 0, 0));
    // The mark is a 1-pixel line just under the field. For a field with top 10 and height 13, the
    // mark's top is 23; it starts at the field's left and is one pixel narrower.
    EXPECT_EQ(mark.top(), field.top() + field.height());
    EXPECT_EQ(mark.height(), 1);
    EXPECT_EQ(mark.left(), field.left());
    EXPECT_EQ(mark.width(), field.width() - 1);
}

// A value the program keeps in a control's Cargo neither replaces the control's validation rule
// nor is replaced by it.
TEST(Valid, AControlsCargoStaysTheProgramsAndItsRuleStillHolds) {
    EntryForm f;
    f.nameGet->Cargo = Value("nota del programma");
    // Replaces the price rule and then sets Cargo, showing that the rule and Cargo are kept apart.
    f.priceGet->setValidRule([&f] { return f.price != 0; });
    f.priceGet->Cargo = Value(7);
    ScriptedPrompt p;
    ScopedPrompt use(p);
    test::runModal(f.dlg, [&] {
        QTest::mouseClick(f.confirm->hWnd, Qt::LeftButton);  // name blank: refused
        test::type(f.nameGet->hWnd, "ROSSI");
        QTest::mouseClick(f.confirm->hWnd, Qt::LeftButton);  // price 0: refused
        f.cancel->Click();
    });
    EXPECT_EQ(p.messages(), (std::vector<std::string>{"Campo non valido.", "Campo non valido.",
                                                      "Annullo le modifiche?"}));
    EXPECT_EQ(f.nameGet->Cargo.text(), "nota del programma");
    EXPECT_EQ(f.priceGet->Cargo.num(), 7);
}

// 31 February 2024 is an impossible date, and 12345 does not fit the 999.99 picture. 29 February
// 2024, a leap day, together with 12.5, passes.
TEST(Valid, ImpossibleDateAndTooBigNumberHaveTheirMessages) {
    struct Case {
        const char* date;
        const char* price;
        const char* message;
    } cases[] = {
        {"31022024", "", "Data non valida."},
        {"", "12345", "Numero troppo grande."},
        {"29022024", "12.5", nullptr},
    };
    for (const auto& c : cases) {
        EntryForm f;
        // 20 characters, so the name rule passes and only the date and price rules are tested.
        f.name = "ROSSI" + std::string(15, ' ');
        WatchingPrompt p;
        ScopedPrompt use(p);
        TControl* focusAfter = nullptr;
        std::string shownAfter;
        test::runModal(f.dlg, [&] {
            // An empty string leaves that field untouched.
            if (*c.date) {
                f.dateGet->SetFocus();
                QApplication::processEvents();
                // Selects everything, so the typing replaces the field's text instead of adding to
                // it.
                edit(f.dateGet)->selectAll();
                test::type(f.dateGet->hWnd, c.date);
            }
            if (*c.price) {
                f.priceGet->SetFocus();
                QApplication::processEvents();
                edit(f.priceGet)->selectAll();
                test::type(f.priceGet->hWnd, c.price);
            }
            QTest::mouseClick(f.confirm->hWnd, Qt::LeftButton);
            focusAfter = focusedControl(f.dlg);
            shownAfter = fromQ(edit(f.priceGet)->text());
        });
        if (c.message) {
            EXPECT_EQ(p.messages(), std::vector<std::string>{c.message}) << c.date << c.price;
            // The focus goes to the field whose rule refused. When a date is set, that is the date
            // field.
            EXPECT_EQ(focusAfter, *c.date ? f.dateGet : f.priceGet);
            // The refused number is shown as typed, to be seen and corrected, not as asterisks.
            if (*c.price) {
                // Shown with a comma and two decimals, as the field displays it.
                EXPECT_EQ(shownAfter, "12345,00");
            }
        } else {
            EXPECT_TRUE(p.messages().empty());
            EXPECT_EQ(f.dlg.nResult, 1);
            EXPECT_EQ(f.when, Date::fromYmd(2024, 2, 29));
            EXPECT_DOUBLE_EQ(f.price, 12.5);
        }
    }
}

TEST(Valid, WithoutTheQuestionAChangedFormJustCloses) {
    EntryForm f;
    // Passing false turns off the question, so a changed form just closes.
    f.dlg.bValid = [&] { return VALIDCLOSE(f.dlg, false); };
    ScriptedPrompt p;
    ScopedPrompt use(p);
    test::runModal(f.dlg, [&] {
        // Marks the form as changed directly instead of typing into it.
        f.dlg.lModify = true;
        QTest::keyClick(f.dlg.hWnd, Qt::Key_Escape);
    });
    EXPECT_TRUE(p.shown.empty());
    EXPECT_FALSE(f.dlg.isOpen());
}

TEST(CtlDisable, EmptiesAComboBoxFirst) {
    test::ScopedTemplate form(R"(
COMBO DIALOG 0, 0, 100, 50
STYLE WS_POPUP | WS_CAPTION
FONT 8, "MS Sans Serif"
BEGIN
    COMBOBOX        101, 10, 10, 60, 60, CBS_DROPDOWN
END
)");
    TDialog dlg("COMBO");
    std::string value = "UNO ";
    // A 4-character value. After the disable it is blank-filled to the same length.
    auto* combo = TComboBox::ReDefine(101, dlg, value, {"UNO", "DUE"});
    test::runModal(dlg, [&] {
        CTLDISABLE(*combo);
        EXPECT_FALSE(combo->hWnd->isEnabled());
        EXPECT_EQ(combo->combo()->currentText(), "");
    });
    EXPECT_EQ(value, "    ");
}

TEST(CGetFile, GoesThroughThePromptSeam) {
    ScriptedPrompt p;
    ScopedPrompt use(p);
    // One answer for each call: a path for the first, and nullopt for the second, which then
    // returns "".
    p.files = {std::string("/tmp/archivio.zip"), std::nullopt};
    int chosen = 0;
    EXPECT_EQ(CGETFILE("Archivi zip (*.zip)|*.zip", "Salva", 1, "/tmp", true, "VELT.ZIP", &chosen),
              "/tmp/archivio.zip");
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(p.shown[0].what, "file");
    // The prompt is given the start folder joined with the default file name.
    EXPECT_EQ(p.shown[0].text, "/tmp/VELT.ZIP");
    EXPECT_EQ(CGETFILE("Tutti (*.*)|*.*", "Apri"), "");
}
