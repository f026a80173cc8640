// A changed entry form cancelled on a real desktop: the form closes right after its question
// "Annullo le modifiche?", and the window manager, giving the activation back to the form after
// the program had closed it too, left no window active (grey title bar, keys dead until a mouse
// click). Driven with the X server's own keyboard and mouse on the real register and the real
// "Parametri", over tables in a temporary data folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <string>

#include "data/engine/work_areas.h"
#include "reference/reference.h"
#include "registers/register_test_support.h"
#include "services/accounting_fixture.h"
#include "ui/desktop/desktop_support.h"

namespace velt::test {
namespace {

// The loss is a race with the window manager, not lost every time: every way is walked this
// many times.
constexpr int kRounds = 6;

// One way the operator cancels: how the form is closed, how "Sì" is answered.
struct Way {
    const char* name;
    std::function<void(QDialog* form)> close;
    std::function<void(QMessageBox* box)> answer;
};

void answerWithTheMouse(QMessageBox* box) {
    clickWithTheMouse(box->button(QMessageBox::Yes));
}
void answerWithTheKeyboard(QMessageBox* box) {
    xdotool("key " + mnemonicKeys(box->button(QMessageBox::Yes)));
}

const Way kWays[] = {
    {"Escape, Si clicked", [](QDialog*) { xdotool("key Escape"); }, answerWithTheMouse},
    {"Alt+F4, Si clicked", [](QDialog*) { xdotool("key alt+F4"); }, answerWithTheMouse},
    {"Annulla clicked, Si clicked",
     [](QDialog* form) { clickWithTheMouse(button(form, "&Annulla")); }, answerWithTheMouse},
    {"Escape, Alt+S", [](QDialog*) { xdotool("key Escape"); }, answerWithTheKeyboard},
};

// Changes the form's first field through the keyboard (its text is selected on entry), closes
// the form the given way and answers the question; returns once the form is closed.
void cancelChangedForm(const char* title, const Way& way, const std::function<void()>& open) {
    QPointer<QDialog> shown;
    bool opened = false;
    onDialog(title, [&](QDialog* form) {
        shown = form;
        opened = true;
        auto* edit = qobject_cast<QLineEdit*>(fields(form).front());
        ASSERT_NE(edit, nullptr);
        const QString before = edit->text();
        EXPECT_TRUE(waitUntil([form] { return keyboardOn(form); })) << "the keyboard is elsewhere";
        xdotool("key 5");
        EXPECT_TRUE(waitUntil([&] { return edit->text() != before; })) << "typing reached no field";
        onNextMessageBox([&](QMessageBox* box) { way.answer(box); });
        QTest::qWait(kReactionMs);
        way.close(form);
    });
    open();
    // The form runs its modal loop inside this wait when it is opened by a key.
    EXPECT_TRUE(waitUntil([&] { return opened && (!shown || !shown->isVisible()); }, 15000))
        << "the form was not opened and closed";
}

class CancelledForm : public AccountingTest {
  protected:
    void SetUp() override {
        AccountingTest::SetUp();
        installQtPrompt();
    }
};

// The register's work area: the one open on its table.
engine::WorkArea* registerArea() {
    for (int n : engine::WorkAreas::openAreas()) {
        engine::WorkArea& a = engine::WorkAreas::area(n);
        if (a.path().find("MACCHINE") != std::string::npos) return &a;
    }
    return nullptr;
}

// The keyboard is back on `window`: active for Qt with the focus on `focus`, active for the
// window manager, and `keyWorks` (a key pressed on the X keyboard) has its effect.
bool keyboardBack(QWidget* window, QWidget* focus, const std::function<bool()>& keyWorks) {
    const bool forQt = waitUntil([&] {
        return QApplication::activeWindow() == window && QApplication::focusWidget() == focus;
    });
    EXPECT_TRUE(forQt) << "not active with the focus where it was";
    const bool forTheWindowManager = waitUntil([&] { return activeForTheWindowManager(window); });
    EXPECT_TRUE(forTheWindowManager) << "the window manager has another active window:\n"
                                     << run("xprop -root _NET_ACTIVE_WINDOW");
    const bool keys = keyWorks();
    EXPECT_TRUE(keys) << "the key pressed did nothing";
    return forQt && forTheWindowManager && keys;
}

// After every cancel the register is the active window, for Qt and for the window manager, with
// the focus on its list, and an arrow key pressed on the X keyboard moves the current row. The
// first loss ends the walk: what follows it would only show how the test recovers.
TEST_F(CancelledForm, LeavesTheRegisterActiveWithTheArrowsOnTheList) {
    addRows("MACCHINE", {{{"MACCHINA", "ALFA"}, {"DURATA", 100}, {"RESIDUI", 6000}},
                         {{"MACCHINA", "BETA"}, {"DURATA", 100}, {"RESIDUI", 6000}},
                         {{"MACCHINA", "GAMMA"}, {"DURATA", 100}, {"RESIDUI", 6000}}});
    MainWindow main;
    const Watchdog guard(60000);
    onDialog("Macchine", [&](QDialog* reg) {
        // The register opens with the focus on its list.
        QPointer<QWidget> list;
        waitUntil([&] {
            list = QApplication::focusWidget();
            return list && list->window() == reg && keyboardOn(reg);
        });
        engine::WorkArea* table = registerArea();
        if (!list || qobject_cast<QAbstractButton*>(list) || !table) {
            ADD_FAILURE() << "the register did not open with the focus on its list";
            click(reg, "&Chiudi");
            return;
        }
        bool down = true;
        bool back = true;
        for (const Way& way : kWays) {
            for (int round = 1; back && round <= kRounds; ++round) {
                SCOPED_TRACE(std::string(way.name) + ", round " + std::to_string(round));
                // Enter on the list edits the current row.
                cancelChangedForm("Modifica", way, [] { xdotool("key Return"); });
                back = keyboardBack(reg, list, [&] {
                    const std::uint32_t row = table->recno();
                    xdotool(down ? "key Down" : "key Up");
                    down = !down;
                    return waitUntil([&] { return table->recno() != row; }, 2000);
                });
            }
        }
        click(reg, "&Chiudi");
    });
    MACCHINE();
}

// After "Parametri" is cancelled the main window is active again with the focus in its field,
// and a key pressed on the X keyboard reaches that field.
TEST_F(CancelledForm, LeavesTheMainWindowActiveAfterParameters) {
    MainWindow main;
    const Watchdog guard(60000);
    bool back = true;
    for (const Way& way : kWays) {
        for (int round = 1; back && round <= kRounds; ++round) {
            SCOPED_TRACE(std::string(way.name) + ", round " + std::to_string(round));
            cancelChangedForm("Parametri", way, [] { PARAMETRI(); });
            back = keyboardBack(main.window->hWnd, main.field, [&] {
                main.field->clear();
                xdotool("type x");
                return waitUntil([&] { return main.field->text() == "x"; }, 2000);
            });
        }
    }
}

}  // namespace
}  // namespace velt::test
