// Menus, the button bar and the status line, driven offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include "ui/bar.h"
#include "ui/bar_btnbmp.h"
#include "ui/dialog.h"
#include "ui/menu.h"
#include "ui/msgbar.h"
#include "ui/paint.h"
#include "ui/qtext.h"
#include "ui/timer.h"
#include "ui/ui_test_support.h"
#include "ui/window.h"
#include "util/clock.h"
#include "util/current_user.h"
#include "util/date.h"

namespace velt {
namespace {

// Creates the test application first, because widgets need it. The window gets a fixed 800 x 600
// size, so the client-area sizes used by the geometry checks are known before the window is shown.
std::unique_ptr<TWindow> newWindow() {
    test::app();
    TWindow::Spec spec;
    spec.cTitle = "Prova";
    auto w = TWindow::New(spec);
    w->hWnd->resize(800, 600);
    return w;
}

// Renders the widget into an image that starts black, so pixel checks work offscreen without
// showing the window. Any pixel the widget does not paint stays black.
QImage paintedImage(QWidget* w) {
    QImage image(w->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    w->render(&image);
    return image;
}

// Turns a pixel into the code's integer colour form, so it can be compared directly with
// GETSYSCOLOR, RGB and the TBar colour constants.
int pixel(const QImage& image, int x, int y) {
    return fromQColor(image.pixelColor(x, y));
}

// ---- menus ----

struct MenuFixture : ::testing::Test {
    // The tests change the current user's access level, so the user is reset before each test and
    // again in TearDown. Otherwise one test's level would carry over into the next.
    void SetUp() override {
        test::app();
        resetCurrentUser();
    }
    void TearDown() override { resetCurrentUser(); }
};

// TMenu::AddItem and EndSubMenu build into the menu most recently constructed. An item with an
// empty caption becomes a separator, which is why the drop-down has three items and index 1 is a
// separator.
TEST_F(MenuFixture, ItemsWithAFalseWhenAreGreyedEachTimeTheMenuDropsDown) {
    int ran = 0;
    TMenu bar(false);
    TMenu::AddItem(TMenuItem::New("Modifica"));
    TMenu::AddItem(
        TMenuItem::New("Clienti...", "Gestione clienti", false, [&](TMenuItem&) { ++ran; }));
    TMenu::AddItem(TMenuItem::New(""));
    TMenu::AddItem(TMenuItem::New(
        "Macchine...", "Gestione macchine", false, [&](TMenuItem&) { ran += 10; }, nullptr, 0, 0,
        [] { return isAdministrator(); }));
    TMenu::EndSubMenu();
    // Empties the static menu stack left over from building, so the next test's TMenu starts from
    // a clean stack.
    TMenu::aMenus().clear();

    ASSERT_EQ(bar.aItems.size(), 1u);
    TMenu& drop = *bar.aItems[0]->oSubMenu;
    ASSERT_EQ(drop.aItems.size(), 3u);
    EXPECT_TRUE(drop.aItems[1]->IsSeparator());
    TMenuItem& clienti = *drop.aItems[0];
    TMenuItem& macchine = *drop.aItems[2];
    auto* qmenu = qobject_cast<QMenu*>(drop.hMenu);
    ASSERT_NE(qmenu, nullptr);

    // With level 2 the last item's when callback returns false; with level 1 it returns true. The
    // callback is checked again on every popup, not only once when the item is built.
    currentUser().ACS_LEVEL = 2;
    qmenu->popup(QPoint(0, 0));
    EXPECT_TRUE(clienti.IsEnabled());
    EXPECT_FALSE(macchine.IsEnabled());
    // Triggering a greyed action runs nothing. Command then returns false for its id, so both the
    // action and the command path respect the greying.
    macchine.hAction->trigger();
    EXPECT_FALSE(bar.Command(macchine.nId)) << "a greyed item cannot be chosen";
    EXPECT_EQ(ran, 0);
    qmenu->hide();

    currentUser().ACS_LEVEL = 1;
    qmenu->popup(QPoint(0, 0));
    EXPECT_TRUE(macchine.IsEnabled()) << "enabled again at the next drop-down";
    macchine.hAction->trigger();
    EXPECT_EQ(ran, 10);
    // Command is called on the top bar with an id that lives in its sub-menu. It finds the item by
    // searching the sub-menus and runs its action, which takes ran from 10 to 11.
    EXPECT_TRUE(bar.Command(clienti.nId)) << "commands are found through the sub-menus";
    EXPECT_EQ(ran, 11);
    qmenu->hide();
}

TEST_F(MenuFixture, HighlightingShowsTheHelpTextAndClosingTheDefault) {
    auto w = newWindow();
    TMsgBar* status = TMsgBar::New(*w, "Pronto");
    TMenu bar(false);
    TMenu::AddItem(TMenuItem::New("?"));
    TMenu::AddItem(TMenuItem::New("Informazioni", "Visualizza informazioni sul programma", false,
                                  [](TMenuItem&) {}));
    TMenu::EndSubMenu();
    TMenu::aMenus().clear();
    // Attaching the status line is what lets highlighting write the item's help text there. When
    // the popup hides, the line goes back to its default text.
    bar.SetWindow(w->hWnd, status);
    TMenu& drop = *bar.aItems[0]->oSubMenu;
    auto* qmenu = qobject_cast<QMenu*>(drop.hMenu);
    qmenu->popup(QPoint(0, 0));
    qmenu->setActiveAction(drop.aItems[0]->hAction);
    EXPECT_EQ(status->ShownText(), "Visualizza informazioni sul programma");
    qmenu->hide();
    EXPECT_EQ(status->ShownText(), "Pronto");
    bar.Destroy();
}

TEST_F(MenuFixture, WhereNothingIsHighlightedTheDefaultTextComesBack) {
    auto w = newWindow();
    TMsgBar* status = TMsgBar::New(*w, "Pronto");
    TMenu bar(false);
    TMenu::AddItem(TMenuItem::New("Servizio"));
    TMenu::AddItem(
        TMenuItem::New("Manutenzione archivi", "Compatta gli archivi", false, [](TMenuItem&) {}));
    TMenu::AddItem(TMenuItem::New(""));
    TMenu::AddItem(
        TMenuItem::New("Salvataggio dati...", "Salva tutti gli archivi", false, [](TMenuItem&) {}));
    TMenu::EndSubMenu();
    TMenu::aMenus().clear();
    bar.SetWindow(w->hWnd, status);
    w->hWnd->show();
    TMenu& drop = *bar.aItems[0]->oSubMenu;
    auto* qmenu = qobject_cast<QMenu*>(drop.hMenu);
    qmenu->popup(w->hWnd->mapToGlobal(QPoint(10, 10)));
    // Real mouse moves only reach the popup once it is exposed. The 20 ms waits let the hover
    // events be delivered before the text is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(qmenu));
    const QRect first = qmenu->actionGeometry(drop.aItems[0]->hAction);
    const QRect separator = qmenu->actionGeometry(drop.aItems[1]->hAction);
    QTest::mouseMove(qmenu, first.center());
    QTest::qWait(20);
    EXPECT_EQ(status->ShownText(), "Compatta gli archivi");
    QTest::mouseMove(qmenu, separator.center());
    QTest::qWait(20);
    EXPECT_EQ(status->ShownText(), "Pronto") << "a separator highlights nothing";
    qmenu->hide();
    bar.Destroy();
}

TEST_F(MenuFixture, AcceleratorKeysChooseTheirItemsInTheWindow) {
    auto w = newWindow();
    int printed = 0, opened = 0;
    TMenu bar(false);
    TMenu::AddItem(TMenuItem::New("File"));
    TMenu::AddItem(TMenuItem::New(
        "Apri", "", false, [&](TMenuItem&) { ++opened; }, nullptr, TAccTable::kControl, 'O'));
    TMenu::AddItem(TMenuItem::New(
        "Stampa", "", false, [&](TMenuItem&) { ++printed; }, nullptr, TAccTable::kControl, 'P'));
    TMenu::EndSubMenu();
    TMenu::aMenus().clear();
    bar.SetWindow(w->hWnd, nullptr);
    EXPECT_EQ(bar.oAccTable->nHandle, 2);
    w->hWnd->show();
    w->hWnd->activateWindow();
    // Shortcuts reach the window only when it is active, so the test waits for activation before
    // sending Ctrl+P and Ctrl+O.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->hWnd));
    QTest::keyClick(w->hWnd, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(opened, 0);
    QTest::keyClick(w->hWnd, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opened, 1);
    bar.Destroy();
}

// F10 opens the first menu of the window's menu bar, from wherever the focus is in the window.
TEST_F(MenuFixture, F10OpensTheFirstMenu) {
    auto w = newWindow();
    TMenu bar(false);
    TMenu::AddItem(TMenuItem::New("Modifica"));
    TMenu::AddItem(TMenuItem::New("Clienti...", "", false, [](TMenuItem&) {}));
    TMenu::EndSubMenu();
    TMenu::AddItem(TMenuItem::New("?"));
    TMenu::AddItem(TMenuItem::New("Informazioni", "", false, [](TMenuItem&) {}));
    TMenu::EndSubMenu();
    TMenu::aMenus().clear();
    bar.SetWindow(w->hWnd, nullptr);
    // The focus is placed on a child line edit, so the test shows that F10 still reaches the menu
    // bar when the window itself is not the focus widget.
    auto* field = new QLineEdit(w->clientWidget());
    w->hWnd->show();
    w->hWnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->hWnd.data()));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F10);
    auto* first = qobject_cast<QMenu*>(bar.aItems[0]->oSubMenu->hMenu);
    // The popup opens through the event loop, not at once, so the test polls for up to one second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == first; }, 1000));
    // Closes whatever popup is open, so no popup outlives this test.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    bar.Destroy();
}

TEST_F(MenuFixture, ItemNumbersStartAbove16384AndWrapAfter32768) {
    // nNextId is a global counter shared by every item. It is saved here and restored at the end.
    const int saved = TMenuItem::nNextId;
    TMenuItem::nNextId = 16384;
    // The counter is incremented before use, so setting it to 16384 gives the next item 16385.
    EXPECT_EQ(TMenuItem::New("Uno", "", false, [](TMenuItem&) {})->nId, 16385);
    EXPECT_EQ(TMenuItem::New("Due", "", false, [](TMenuItem&) {})->nId, 16386);
    TMenuItem::nNextId = 32767;
    EXPECT_EQ(TMenuItem::New("Tre", "", false, [](TMenuItem&) {})->nId, 32768);
    // After 32768 the numbering wraps rather than growing: the next id after 32768 is 17409.
    EXPECT_EQ(TMenuItem::New("Quattro", "", false, [](TMenuItem&) {})->nId, 17409);
    TMenuItem::nNextId = saved;
}

// Accelerators are collected in the top menu bar's table. A second Ctrl+O replaces the first entry
// instead of adding one, so the table holds two entries. The Ctrl+O entry carries the id of "Apri
// di nuovo", drop item 1.
TEST_F(MenuFixture, AcceleratorsGoToTheFirstMenuAndTheSameKeyReplaces) {
    TMenu bar(false);
    TMenu::AddItem(TMenuItem::New("File"));
    TMenu::AddItem(TMenuItem::New(
        "Apri", "", false, [](TMenuItem&) {}, nullptr, TAccTable::kControl, 'O'));
    TMenu::AddItem(TMenuItem::New(
        "Apri di nuovo", "", false, [](TMenuItem&) {}, nullptr, TAccTable::kControl, 'O'));
    TMenu::AddItem(TMenuItem::New(
        "Stampa", "", false, [](TMenuItem&) {}, nullptr, TAccTable::kControl, 'P'));
    TMenu::EndSubMenu();
    TMenu::aMenus().clear();
    ASSERT_TRUE(bar.oAccTable);
    ASSERT_EQ(bar.oAccTable->aItems.size(), 2u);
    TMenu& drop = *bar.aItems[0]->oSubMenu;
    EXPECT_EQ(bar.oAccTable->aItems[0].nId, drop.aItems[1]->nId);
    EXPECT_EQ(bar.oAccTable->aItems[1].nVirtKey, 'P');
}

TEST_F(MenuFixture, AlternativeActionReplacesTheActionAndCheckMarksFollowLChecked) {
    int which = 0;
    // A popup menu (true) takes its items directly, so no EndSubMenu is needed.
    TMenu popup(true);
    TMenu::AddItem(TMenuItem::New(
        "Voce", "", true, [&](TMenuItem&) { which = 1; }, [&](TMenuItem&) { which = 2; }));
    TMenu::aMenus().clear();
    TMenuItem& item = *popup.aItems[0];
    // Initiate refreshes the check mark from the item's checked state. After SetCheck(false), a
    // second Initiate clears it.
    popup.Initiate();
    EXPECT_TRUE(item.hAction->isChecked());
    item.SetCheck(false);
    popup.Initiate();
    EXPECT_FALSE(item.hAction->isChecked());
    // The item was built with two actions, and Command ran the second one (which becomes 2).
    EXPECT_TRUE(popup.Command(item.nId));
    EXPECT_EQ(which, 2);
}

// ---- the button bar ----

struct BarFixture : ::testing::Test {
    // Each test gets a fresh window and a non-popup menu, and each test ends with menu.Destroy().
    std::unique_ptr<TWindow> w = newWindow();
    TMenu menu{false};

    // Every button uses the same bitmap, and its tooltip equals its caption. A button's group flag
    // starts a new group at that button.
    TBarBtnBmp* add(TBar& bar, const char* caption, bool group, std::function<void()> action = {},
                    std::function<bool()> when = {}, TMenu* popup = nullptr) {
        TBarBtnBmp::BarSpec s;
        s.cBmp1 = "CLIENTI";
        s.cCaption = caption;
        s.cToolTip = caption;
        s.lGroup = group;
        s.bAction = std::move(action);
        s.bWhen = std::move(when);
        s.oPopup = popup;
        return TBarBtnBmp::NewBar(bar, s);
    }
};

TEST_F(BarFixture, ButtonsFollowEachOtherAndANewGroupStartsEightPixelsLater) {
    TMenu::AddItem(TMenuItem::New("Modifica"));
    TMenu::EndSubMenu();
    TMenu::aMenus().clear();
    w->oMenu = &menu;
    menu.SetWindow(w->hWnd, nullptr);
    w->hWnd->show();
    // Buttons are 65 wide and 55 high, as the geometry checks below show.
    TBar* bar = TBar::New(*w, 65, 55, "TOP", true, 55);
    TBarBtnBmp* a = add(*bar, "Prestazioni", false);
    TBarBtnBmp* b = add(*bar, "Clienti", true);
    TBarBtnBmp* c = add(*bar, "Macchine", false);
    EXPECT_EQ(w->oBar, bar);
    EXPECT_EQ(bar->nGroups, 2);

    struct Case {
        TBarBtnBmp* button;
        int left;
    };
    // Buttons sit side by side, and a new group adds 8 px. So a starts at 0, b at 65 + 8 = 73, and
    // c at 73 + 65 = 138. All start at top -1.
    for (Case k : {Case{a, 0}, Case{b, 65 + 8}, Case{c, 65 + 8 + 65}}) {
        EXPECT_EQ(k.button->hWnd->geometry(), QRect(k.left, -1, 65, 55)) << k.button->cCaption;
        EXPECT_EQ(k.button->hWnd->toolTip(), qs(k.button->cCaption));
    }
    // Under a menu: top 0, left -1, two pixels beyond the right edge, 55 + 1 + 2 high.
    QWidget* client = w->clientWidget();
    // The bar's width is the client width plus 3, because it starts at -1 and reaches two pixels
    // past the right edge. Its height is 58.
    EXPECT_EQ(bar->hWnd->geometry(), QRect(-1, 0, client->width() + 3, 58));
    // The one group gap runs from 65 to 73, and the separator is drawn at x = 68.
    EXPECT_EQ(bar->SeparatorLefts(), std::vector<int>{68});

    // The separator stands in the gap: shadow then highlight, 2 px from the top.
    QImage image = paintedImage(bar->hWnd);
    // Column 68 and column 69 carry the two separator colours. Row 1 is still background because
    // the separator starts 2 px down.
    EXPECT_EQ(pixel(image, 68, 10), GETSYSCOLOR(16));
    EXPECT_EQ(pixel(image, 69, 10), GETSYSCOLOR(20));
    EXPECT_EQ(pixel(image, 68, 1), TBar::kBackground);
    EXPECT_EQ(pixel(image, 300, 20), TBar::kBackground);

    // The bar follows the window's width.
    w->hWnd->resize(1000, 600);
    // The resize only reaches the bar once events are processed.
    QApplication::processEvents();
    EXPECT_EQ(bar->hWnd->width(), client->width() + 3);
    menu.Destroy();
}

TEST_F(BarFixture, WithoutAMenuTheBarStartsAboveTheClientArea) {
    TBar* bar = TBar::New(*w, 33, 33);
    EXPECT_EQ(bar->hWnd->geometry().top(), -1);
    // Without a menu the bar starts at -1. Its height is the 33-pixel button height plus 2.
    EXPECT_EQ(bar->Height(), 35);
    menu.Destroy();
}

TEST_F(BarFixture, ButtonsTurnBlueUnderTheMouseAndDisabledOnesIgnoreClicks) {
    int clicks = 0;
    TBar* bar = TBar::New(*w, 65, 55, "TOP", true, 55);
    TBarBtnBmp* on = add(*bar, "Clienti", false, [&] { ++clicks; });
    TBarBtnBmp* off = add(
        *bar, "Macchine", false, [&] { clicks += 100; }, [] { return false; });
    w->hWnd->show();

    // Pixel (2, 2) is sampled because it is the button's background, not part of the picture.
    EXPECT_EQ(pixel(paintedImage(on->hWnd), 2, 2), TBar::kBackground);
    on->MouseMove(5, 5);
    EXPECT_EQ(pixel(paintedImage(on->hWnd), 2, 2), TBar::kHover);
    on->MouseLeave();
    EXPECT_EQ(pixel(paintedImage(on->hWnd), 2, 2), TBar::kBackground);

    QTest::mouseClick(on->hWnd, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(clicks, 1);
    // Whether a button is enabled is decided from its when callback when the button is created. A
    // disabled button ignores both the click and the hover colour.
    EXPECT_FALSE(off->isEnabled()) << "its when callback was false when it was created";
    QTest::mouseClick(off->hWnd, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(clicks, 1);
    off->MouseMove(5, 5);
    EXPECT_EQ(pixel(paintedImage(off->hWnd), 2, 2), TBar::kBackground);

    // The caption lifts the picture by the caption's height / 2.2.
    QRect picture = on->PictureRect();
    EXPECT_EQ(picture.size(), QSize(32, 32));
    // The picture is centred horizontally: (65 - 32) / 2 = 16. It sits above the vertical centre
    // (55 - 32) / 2 = 11, because the caption pushes it up.
    EXPECT_LT(picture.top(), (55 - 32) / 2);
    EXPECT_EQ(picture.left(), (65 - 32) / 2);
    menu.Destroy();
}

// A dialog opened from a menu that dropped over a bar button takes the mouse without a Leave:
// the button is not lit while the dialog is up, nor after it, with the mouse elsewhere.
TEST_F(BarFixture, TheHoverColourFollowsTheMouseOnly) {
    TBar* bar = TBar::New(*w, 65, 55, "TOP", true, 55);
    TBarBtnBmp* clienti = add(*bar, "Clienti", false, [] {});
    TBarBtnBmp* macchine = add(*bar, "Macchine", false, [] {});
    w->hWnd->show();
    w->hWnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->hWnd.data()));
    // Both the real cursor and the button's own hover state are set, so the button starts lit and
    // the dialog has real mouse state to disturb.
    QCursor::setPos(macchine->hWnd->mapToGlobal(QPoint(5, 5)));
    macchine->MouseMove(5, 5);  // the mouse came to rest on the button as the menu closed
    ASSERT_EQ(pixel(paintedImage(macchine->hWnd), 2, 2), TBar::kHover);
    TDialog::Spec spec;
    spec.nBottom = 100, spec.nRight = 200;
    TDialog dlg(spec);
    bool litDuring = true;
    // runModal runs the lambda while the dialog is modal. There, the cursor is moved well away
    // from both buttons, and the lit state is sampled.
    test::runModal(dlg, [&] {
        QCursor::setPos(w->hWnd->mapToGlobal(QPoint(400, 400)));  // the operator works in it
        QApplication::processEvents();
        litDuring = macchine->lMOver || clienti->lMOver;
    });
    EXPECT_FALSE(litDuring);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->hWnd.data()));
    EXPECT_FALSE(macchine->lMOver);
    EXPECT_EQ(pixel(paintedImage(macchine->hWnd), 2, 2), TBar::kBackground);
    // With the mouse back over it when the window is active again, it is lit.
    QCursor::setPos(clienti->hWnd->mapToGlobal(QPoint(5, 5)));
    TDialog again(spec);
    test::runModal(again, [] {});
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->hWnd.data()));
    EXPECT_TRUE(clienti->lMOver);
    EXPECT_FALSE(macchine->lMOver);
    menu.Destroy();
}

TEST_F(BarFixture, TheArrowOfADropDownButtonOpensItsMenuAndElsewhereTheActionRuns) {
    int clicks = 0, chosen = 0;
    TMenu popup(true);
    TMenu::AddItem(TMenuItem::New("Voce", "", false, [&](TMenuItem&) { ++chosen; }));
    TMenu::aMenus().clear();
    TBar* bar = TBar::New(*w, 33, 33);
    TBarBtnBmp* b = add(
        *bar, "", false, [&] { ++clicks; }, {}, &popup);
    w->hWnd->show();
    // A button with a popup is 13 px wider than its picture area. A click at x = 40 falls in the
    // arrow part (33 to 46); a click at x = 10 falls on the picture.
    EXPECT_EQ(b->Width(), 33 + 13);
    EXPECT_EQ(b->PictureAreaWidth(), 33);

    bool popupShown = false;
    // Opening the popup blocks the click until the popup closes. This zero-delay timer runs once
    // the popup is up, records that it is visible and closes it, so mouseClick can return.
    QTimer::singleShot(0, [&] {
        auto* m = qobject_cast<QMenu*>(popup.hMenu);
        popupShown = m->isVisible();
        m->close();
    });
    QTest::mouseClick(b->hWnd, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_TRUE(popupShown);
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(b->hWnd, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    menu.Destroy();
}

// ---- the status line ----

struct StatusFixture : ::testing::Test {
    std::unique_ptr<TWindow> w = newWindow();
    TMsgBar::KeyLocks locks;
    void SetUp() override {
        // The key-lock reader returns the fixture's locks, so tests change Num and Caps by editing
        // this field. TearDown removes the reader.
        TMsgBar::SetKeyLockReader([this] { return locks; });
    }
    void TearDown() override { TMsgBar::SetKeyLockReader(nullptr); }
};

TEST_F(StatusFixture, ItemsSitAtTheRightEndInTheOrderKeyboardDateClock) {
    // Fixes the date and the clock at 10:15:30, that is 36930 seconds.
    clock::ScopedClock set(Date::fromYmd(2024, 2, 29), 10 * 3600 + 15 * 60 + 30);
    // With the three flags set, the line gets four items: Num, Caps, the date and the clock.
    TMsgBar* status = TMsgBar::New(*w, "", true, true, true);
    EXPECT_EQ(w->oMsgBar, status);
    EXPECT_EQ(GETMSGBARDEFAULT(), status);
    EXPECT_EQ(status->nHeight, 24) << "twice the 12-pixel font";
    QWidget* client = w->clientWidget();
    EXPECT_EQ(status->hWnd->geometry(), QRect(0, client->height() - 24, client->width(), 24));

    ASSERT_EQ(status->aItems.size(), 4u);
    EXPECT_EQ(status->aItems[0]->cMsg, "Num");
    EXPECT_EQ(status->aItems[1]->cMsg, "Caps");
    EXPECT_EQ(status->aItems[2]->cMsg, "29/02/2024");
    // Only the first seven characters are compared, because the clock may tick past 10:15:30
    // before the read.
    EXPECT_EQ(status->aItems[3]->cMsg.substr(0, 7), "10:15:3");  // the clock runs on
    int right = status->Width();
    // Items are laid out from the right edge leftward. Each one is its text's advance plus 12
    // wide, and starts where the one to its right began.
    for (int i = 3; i >= 0; --i) {
        TMsgItem& item = *status->aItems[i];
        QFontMetrics fm(item.oFont.qFont());
        EXPECT_EQ(item.nSize, fm.horizontalAdvance(qs(item.cMsg)) + 12) << item.cMsg;
        right -= item.nSize;
        EXPECT_EQ(item.nLeft(), right) << item.cMsg;
    }

    // One 200 ms timer refreshes every timed item.
    ASSERT_TRUE(status->oTimer);
    EXPECT_EQ(status->oTimer->nInterval, 200);
    EXPECT_TRUE(status->oTimer->lActive);
}

// The darkest pixel of an item's area: its text when drawn in the dark active colour.
int darkestIn(const QImage& image, const TMsgItem& item) {
    // 765 is the largest possible sum of red, green and blue. The scan skips a 2 px margin inside
    // the item, so the frame is not counted.
    int darkest = 255 * 3;
    for (int x = item.nLeft() + 2; x < item.nLeft() + item.nSize; ++x) {
        for (int y = 2; y < item.oMsgBar->nHeight - 2; ++y) {
            const QColor c = image.pixelColor(x, y);
            darkest = std::min(darkest, c.red() + c.green() + c.blue());
        }
    }
    return darkest;
}

TEST_F(StatusFixture, CapsLockTurnsCapsActiveWithinATimerTick) {
    TMsgBar* status = TMsgBar::New(*w, "", false, false, true);
    w->hWnd->show();
    TMsgItem& num = *status->aItems[0];
    TMsgItem& caps = *status->aItems[1];
    EXPECT_FALSE(caps.lActive);
    // The darkness of Caps before the change, drawn in the inactive colour, is taken as a
    // baseline.
    const int dimmed = darkestIn(paintedImage(status->hWnd), caps);
    // Within 200 ms: the line's one timer ticks every 200 ms, and one tick is enough.
    ASSERT_TRUE(status->oTimer);
    EXPECT_EQ(status->oTimer->nInterval, 200);
    EXPECT_TRUE(status->oTimer->lActive);
    locks.caps = true;
    // Dispatch runs one tick of the timer with this id immediately, so no real 200 ms wait is
    // needed.
    EXPECT_TRUE(TTimer::Dispatch(status->oTimer->nId));
    EXPECT_TRUE(caps.lActive);
    EXPECT_LT(darkestIn(paintedImage(status->hWnd), caps), dimmed - 200)
        << "Caps drawn in the active colour";
    EXPECT_FALSE(num.lActive);
    locks.caps = false;
    locks.num = true;
    // Calling TimerEval directly does the same refresh as a tick.
    status->TimerEval();
    EXPECT_FALSE(caps.lActive);
    EXPECT_TRUE(num.lActive);
}

TEST_F(StatusFixture, AnEmptyTextShowsTheDefaultAndControlsSetTheirHelp) {
    TMsgBar* status = TMsgBar::New(*w, "Anteprima di stampa");
    EXPECT_EQ(status->ShownText(), "Anteprima di stampa");
    status->SetMsg("Gestione clienti");
    EXPECT_EQ(status->ShownText(), "Gestione clienti");
    status->SetMsg("");
    EXPECT_EQ(status->ShownText(), "Anteprima di stampa");
    // showHelp reaches this line without being given it, and an empty help string brings the
    // default text back.
    showHelp("Codice del cliente");
    EXPECT_EQ(status->ShownText(), "Codice del cliente");
    showHelp("");
    EXPECT_EQ(status->ShownText(), "Anteprima di stampa");
    EXPECT_FALSE(status->oTimer) << "no timed item, no timer";
}

TEST_F(StatusFixture, PaintsTheTwoBandGradient) {
    TMsgBar* status = TMsgBar::New(*w, "");
    // The border is switched off so that row 0 shows the gradient's top band.
    status->lBorder = false;
    QImage image = paintedImage(status->hWnd);
    EXPECT_EQ(pixel(image, 5, 0), RGB(254, 254, 255));
    EXPECT_EQ(pixel(image, 5, status->nHeight / 2), RGB(212, 219, 237));
}

TEST_F(StatusFixture, AnItemWithAnActionRunsItWhenClicked) {
    TMsgBar* status = TMsgBar::New(*w, "");
    int clicks = 0;
    TMsgItem* item = status->AddItem(std::make_unique<TMsgItem>(
        status, "Stampa", 0, [&] { ++clicks; }, "Stampa la pagina"));
    item->lTimer = false;
    w->hWnd->show();
    const int x = item->nLeft() + item->nSize / 2;
    // ItemAt takes the row first and the column second.
    EXPECT_EQ(status->ItemAt(5, x), item);
    QTest::mouseClick(status->hWnd, Qt::LeftButton, {}, QPoint(x, 5));
    EXPECT_EQ(clicks, 1);
    // x = 5 hits no item, so the click runs nothing.
    QTest::mouseClick(status->hWnd, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
}

// ---- timers ----

TEST(Timer, AnEventRunsTheActionOfTheActiveTimerWithThatNumber) {
    test::app();
    int a = 0, b = 0;
    TTimer first(1000, [&] { ++a; });
    TTimer second(1000, [&] { ++b; });
    // Timer numbers are handed out in order of construction.
    EXPECT_EQ(second.nId, first.nId + 1);
    // Dispatch finds only active timers and returns false for the others.
    EXPECT_FALSE(TTimer::Dispatch(first.nId)) << "not active yet";
    first.Activate();
    EXPECT_TRUE(TTimer::Dispatch(first.nId));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    first.End();
    EXPECT_FALSE(TTimer::Dispatch(first.nId));
    // End deactivates the timer and also removes it from the registry.
    EXPECT_EQ(std::count(TTimer::Timers().begin(), TTimer::Timers().end(), &first), 0);
    // An interval of 0 falls back to 18.
    EXPECT_EQ(TTimer(0, nullptr).nInterval, 18) << "the default interval";
}

}  // namespace
}  // namespace velt
