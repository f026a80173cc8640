// Checks that only a real X server with a window manager shows: the activation after modal
// dialogs, windows painted before long work goes on. Run by
// run_under_xvfb.sh on a private Xvfb with openbox; the mouse is the X server's own (xdotool), so
// the window manager sees the clicks as it sees an operator's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "ui/buttons.h"
#include "ui/desktop/desktop_support.h"
#include "ui/dialog.h"
#include "ui/msgbox.h"
#include "ui/qtprompt.h"
#include "ui/ui_test_support.h"
#include "ui/valid.h"
#include "ui/window.h"
#include "util/messages.h"

namespace velt {
namespace {

using test::activeForTheWindowManager;
using test::clickWithTheMouse;
using test::MainWindow;
using test::onNextMessageBox;
using test::run;
using test::waitUntil;
using test::Watchdog;
using test::windowId;

// A form with a changed mark: closing it asks "Annullo le modifiche?".
struct ChangedForm {
    TDialog dlg;
    explicit ChangedForm(MainWindow& main) : dlg(spec(main)) {
        TButton::New(
            120, 20, "&Annulla", dlg,
            [this] {
                dlg.Cargo = 2;
                dlg.End(2);
            },
            90, 28);
        dlg.bValid = [this] { return VALIDCLOSE(dlg, true); };
        dlg.bInit = [this] { dlg.lModify = true; };
    }
    static TDialog::Spec spec(MainWindow& main) {
        TDialog::Spec s;
        s.nBottom = 200, s.nRight = 320;
        s.cTitle = "Parametri";
        s.oWnd = main.window.get();
        return s;
    }
};

// Answering "Sì" with the mouse closes the box and, at once, the form below it: the main window
// must be active again with the focus in its field (the window manager alone left none active).
TEST(ModalDialogs, TheWindowBelowIsActiveAgainAfterBoxAndFormClose) {
    MainWindow main;
    struct Way {
        const char* name;
        std::function<void(ChangedForm&)> close;
    } ways[] = {
        {"Escape", [](ChangedForm& f) { QTest::keyClick(f.dlg.hWnd.data(), Qt::Key_Escape); }},
        {"the close box (Alt+F4)", [](ChangedForm&) { test::xdotool("key alt+F4"); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ChangedForm form(main);
        const Watchdog guard(10000);
        bool answered = false;
        onNextMessageBox([&](QMessageBox* box) {
            clickWithTheMouse(box->button(QMessageBox::Yes));
            answered = true;
        });
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.dlg.hWnd.data(), 3000));
            // The X server sends the keys to the form only once the window manager focused it.
            ASSERT_TRUE(waitUntil([&] { return test::keyboardOn(form.dlg.hWnd); }));
            way.close(form);
        });
        form.dlg.Activate();
        EXPECT_TRUE(answered);
        EXPECT_FALSE(form.dlg.isOpen());
        EXPECT_TRUE(waitUntil([&] { return main.activeWithTheFocusBack(); }));
        EXPECT_TRUE(waitUntil([&] { return activeForTheWindowManager(main.window->hWnd); }));
    }
}

// What the window manager lets the operator do with the window (_NET_WM_ALLOWED_ACTIONS), once
// it has taken the window in.
std::string allowedActions(QWidget* w) {
    std::string actions;
    waitUntil([&] {
        actions = run("xprop -id " + windowId(w) + " _NET_WM_ALLOWED_ACTIONS");
        return actions.find("_NET_WM_ACTION_MOVE") != std::string::npos;
    });
    return actions;
}

// True while the window manager shows the window (WM_STATE Normal, not Iconic).
bool shownByTheWindowManager(QWidget* w) {
    return run("xprop -id " + windowId(w) + " WM_STATE").find("Normal") != std::string::npos;
}

// A dialog's frame has the caption and the close box only: the window manager offers neither
// minimise nor maximise, and a request to minimise leaves the dialog and the window below it on
// the screen (minimising a dialog iconified the main window with it, leaving a blank screen).
TEST(DialogFrames, OfferNeitherMinimiseNorMaximise) {
    MainWindow main;
    installQtPrompt();
    auto check = [&](QWidget* dialog) {
        ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
        const std::string actions = allowedActions(dialog);
        EXPECT_EQ(actions.find("MINIMIZE"), std::string::npos) << actions;
        EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
        run("xdotool windowminimize " + windowId(dialog));
        QTest::qWait(300);
        EXPECT_TRUE(shownByTheWindowManager(dialog));
        EXPECT_TRUE(shownByTheWindowManager(main.window->hWnd));
        EXPECT_FALSE(main.window->hWnd->isMinimized());
    };
    {
        SCOPED_TRACE("template dialog");
        ChangedForm form(main);
        form.dlg.bInit = {};
        QTimer::singleShot(0, [&] {
            check(form.dlg.hWnd);
            form.dlg.End(2);
        });
        form.dlg.Activate();
        EXPECT_FALSE(form.dlg.isOpen());
    }
    {
        SCOPED_TRACE("message box");
        bool answered = false;
        onNextMessageBox([&](QMessageBox* box) {
            check(box);
            box->button(QMessageBox::Ok)->click();
            answered = true;
        });
        POPMSG(std::string("Prova."), msg::kInfo);
        EXPECT_TRUE(answered);
    }
    {
        SCOPED_TRACE("wait box");
        POPMSG(std::string("Attendere prego."));
        TMsgBox* box = installQtPrompt().waitBox();
        ASSERT_NE(box, nullptr);
        check(box->oDlg());
        POPMSG();
    }
}

// The screen shows what a widget paints: its own rendering and the X server's copy agree.
bool onScreenAsPainted(QWidget* w) {
    const QImage painted = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    const QImage shown = QApplication::primaryScreen()
                             ->grabWindow(0, at.x(), at.y(), w->width(), w->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    return !painted.isNull() && painted == shown;
}

// The wait box is on the screen, icon and text painted, when POPMSG returns: the long work that
// follows processes no events (maintenance over many rows showed an empty frame).
TEST(WaitBox, IsPaintedWhenTheLongWorkStarts) {
    MainWindow main;
    QtPrompt& seam = installQtPrompt();
    POPMSG(std::string("Manutenzione dell'archivio 1 di 5 in corso."));
    TMsgBox* box = seam.waitBox();
    ASSERT_NE(box, nullptr);
    // No event is processed from here on, as in the work that follows.
    EXPECT_TRUE(onScreenAsPainted(box->textLabel()));
    PopMsgOptions update;
    update.lUpdate = true;
    POPMSG(std::string("Manutenzione dell'archivio 2 di 5 in corso."), std::nullopt, update);
    EXPECT_TRUE(onScreenAsPainted(box->textLabel()));
    EXPECT_TRUE(onScreenAsPainted(box->oDlg()));
    POPMSG();
}

}  // namespace
}  // namespace velt
