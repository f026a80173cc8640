/*
 * Exercises TWBrowse, a list control that draws rows from a BrowseSource or an array into a pixel
 * buffer, using real Qt events on a shown window. Fixture builds a browse over RowsSource, an
 * in-memory table whose rows can be marked deleted and are then skipped, and counts the bChange
 * calls. The tests press keys, click, turn the wheel or move the scroll bar, then check the
 * current row, the line it sits on (nRowPos), the scroll value and pixels of the buffer. Later
 * tests cover dialogs: templates, default buttons, key callbacks and cell editing.
 */
#include "ui/browse.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/paint.h"

using namespace velt;

namespace {

// QApplication keeps the argc and argv it is given, so they are static. One application serves
// every test in the process.
void ensureApp() {
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

// A small table: rows in key order, some marked deleted (hidden, as the program hides them).
class RowsSource : public BrowseSource {
  public:
    std::vector<std::string> keys;
    std::vector<bool> deleted;
    long rec = 0;  // index into keys; keys.size() is past the end

    // deleted starts all false, with one flag per key. rec starts on the first live row, or past
    // the end when there is none.
    explicit RowsSource(std::vector<std::string> k) : keys(std::move(k)), deleted(keys.size()) {
        rec = firstLive();
    }
    // Both return keys.size() when no row is live, a position that live() rejects.
    long firstLive() const {
        for (size_t i = 0; i < keys.size(); ++i)
            if (!deleted[i]) return static_cast<long>(i);
        return static_cast<long>(keys.size());
    }
    long lastLive() const {
        for (size_t i = keys.size(); i-- > 0;)
            if (!deleted[i]) return static_cast<long>(i);
        return static_cast<long>(keys.size());
    }
    bool live(long i) const {
        return i >= 0 && i < static_cast<long>(keys.size()) && !deleted[static_cast<size_t>(i)];
    }
    // Counts only live rows, so the scroll bar's range follows deletions.
    long logicLen() override {
        long n = 0;
        for (bool d : deleted) n += d ? 0 : 1;
        return n;
    }
    void goTop() override { rec = firstLive(); }
    void goBottom() override { rec = lastLive(); }
    // Moves over live rows only, stopping at the last or first one, and returns the signed count
    // moved; from a dead position it moves nothing. For example, with ROW003 deleted, skip(1) from
    // ROW002 lands on ROW004 and returns 1.
    long skip(long n) override {
        if (!live(rec)) return 0;
        long moved = 0;
        while (n > 0) {
            long next = rec + 1;
            while (next < static_cast<long>(keys.size()) && !live(next)) ++next;
            if (!live(next)) break;
            rec = next, ++moved, --n;
        }
        while (n < 0) {
            long prev = rec - 1;
            while (prev >= 0 && !live(prev)) --prev;
            if (!live(prev)) break;
            rec = prev, --moved, ++n;
        }
        return moved;
    }
    bool onRow() override { return live(rec); }
    // The 1-based rank of the current row among live rows, or 0 when off a row; the scroll bar
    // value is compared against it.
    long keyNo() override {
        if (!live(rec)) return 0;
        long n = 0;
        for (long i = 0; i <= rec; ++i) n += live(i) ? 1 : 0;
        return n;
    }
    // Goes to the n-th live row; when n is past the end, skip stops at the last live row.
    void keyGoto(long n) override {
        goTop();
        skip(n - 1);
    }
    // After a deletion, moves forward to the next live row, or back to the last live one when none
    // follows. Deleting ROW003 thus gives ROW004, and deleting the last row gives the one before
    // it.
    void resync() override {
        while (rec < static_cast<long>(keys.size()) && !live(rec)) ++rec;
        if (!live(rec)) rec = lastLive();
    }
    std::string current() const { return live(rec) ? keys[static_cast<size_t>(rec)] : ""; }
};

// Zero-padded names: 1000 + i with its leading 1 dropped, so i = 7 gives ROW007. The padding keeps
// key order and text order the same up to 999.
std::vector<std::string> names(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back("ROW" + std::to_string(1000 + i).substr(1));
    return v;
}

// A shown window holding one browse over a RowsSource.
struct Fixture {
    TWindow owner;
    std::unique_ptr<QWidget> window;
    TWBrowse* brw = nullptr;
    std::shared_ptr<RowsSource> src;
    int changes = 0;

    // `lines` data lines high, with or without titles.
    Fixture(int rows, int lines, std::vector<std::string> headers = {"NOME", "NUM"},
            std::vector<int> sizes = {120, 60}) {
        ensureApp();
        window = std::make_unique<QWidget>();
        window->resize(400, 500);
        BrowseParams p;
        p.aHeaders = std::move(headers);
        p.aColSizes = std::move(sizes);
        // bChange counts row changes. The counter is reset once setup is done, so each test counts
        // only its own moves.
        p.bChange = [this] { ++changes; };
        src = std::make_shared<RowsSource>(names(rows));
        // Each line shows the key and its live rank, read from the source when the line is drawn.
        p.bLine = [this]() -> BrowseLine { return {src->current(), std::to_string(src->keyNo())}; };
        brw = makeControl<TWBrowse>(owner, 101, std::move(p));
        // The header plus whole lines, so nRowCount equals lines, as GeometryFollowsTheFont checks
        // with 10.
        const int height = brw->nHeaderHeight() + lines * brw->nLineHeight();
        brw->create(window.get(), QRect(10, 10, 300, height));
        brw->SetSource(src);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        changes = 0;
    }
    void key(Qt::Key k) { QTest::keyClick(brw->hWnd.data(), k); }
    // The middle pixel row of a 1-based line, below the header.
    int lineY(int line) const {
        return brw->nHeaderHeight() + (line - 1) * brw->nLineHeight() + brw->nLineHeight() / 2;
    }
    // Reads the browse's own drawn buffer, not the screen.
    QColor pixel(int x, int y) const { return brw->buffer().pixelColor(x, y); }
};

QColor rgb(int c) {
    return toQColor(c);
}

}  // namespace

// The line height is the font height plus 1, and the header is one pixel taller. The usable width
// is 21 pixels less than the 300 given.
TEST(Browse, GeometryFollowsTheFont) {
    Fixture f(3, 10);
    const int lh = QFontMetrics(f.brw->oFont->qFont()).height() + 1;
    EXPECT_EQ(f.brw->nLineHeight(), lh);
    EXPECT_EQ(f.brw->nHeaderHeight(), lh + 1);
    EXPECT_EQ(f.brw->nRowCount(), 10);
    EXPECT_EQ(f.brw->nUsableWidth(), 300 - 21);
    EXPECT_EQ(f.brw->oFont->cFaceName, "Segoe UI");
    EXPECT_EQ(f.brw->oFont->nHeight, 13);
}

TEST(Browse, ColumnWidthRules) {
    struct Case {
        std::vector<std::string> headers;
        std::vector<int> sizes;
        std::vector<int> expected;  // usable width is 279
    } cases[] = {
        {{"A", "B", ""}, {100, 50, 0}, {100, 50}},        // trailing empty width-0 dropped
        {{"A", "B", "C"}, {100, 50, 0}, {100, 50, 129}},  // trailing width-0 stretched
        {{}, {0}, {279}},                                 // one full-width column, no header
        {{"A", "B"}, {300, 0}, {300, 0}},                 // nothing left to stretch into
    };
    for (const auto& c : cases) {
        Fixture f(3, 5, c.headers, c.sizes);
        EXPECT_EQ(f.brw->effectiveSizes(), c.expected);
    }
    Fixture f(3, 5, {"A", "B", ""}, {100, 50, 0});
    // Columns span 0–99 and 100–149. x = 200 lies past the last column kept and gives 0, and
    // column 3 was dropped, so it is not visible.
    EXPECT_EQ(f.brw->nAtCol(10), 1);
    EXPECT_EQ(f.brw->nAtCol(120), 2);
    EXPECT_EQ(f.brw->nAtCol(200), 0);
    EXPECT_FALSE(f.brw->IsColVisible(3));
}

TEST(Browse, HiddenAndOverflowingColumnsAreNotDrawn) {
    // The columns start at 0, 1 and 291, against a usable width of 279.
    Fixture f(3, 5, {"A", "B", "C"}, {1, 290, 50});
    EXPECT_EQ(f.brw->nAtCol(0), 2);  // width 1 hides column 1
    EXPECT_TRUE(f.brw->IsColVisible(2));
    EXPECT_FALSE(f.brw->IsColVisible(1));
    EXPECT_FALSE(f.brw->IsColVisible(3));  // starts beyond the usable width
}

TEST(Browse, EmptyTableShowsOnlyTheHeaderAndIgnoresMoves) {
    // With no rows, every key, the wheel and a click must leave the change count at 0 and the
    // current line at 1.
    Fixture f(0, 8);
    for (Qt::Key k :
         {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Home}) {
        f.key(k);
    }
    f.brw->MouseWheel(-2, false);
    QTest::mouseClick(f.brw->hWnd.data(), Qt::LeftButton, {}, QPoint(20, f.lineY(3)));
    EXPECT_EQ(f.changes, 0);
    EXPECT_EQ(f.brw->nRowPos, 1);
    // Header gradient at the top, pane colour everywhere below it.
    EXPECT_EQ(f.pixel(250, 0), QColor(254, 254, 255));
    for (int line = 1; line <= 8; ++line) {
        EXPECT_EQ(f.pixel(5, f.lineY(line)), rgb(f.brw->paneColor())) << line;
        EXPECT_EQ(f.pixel(119, f.lineY(line)), rgb(f.brw->paneColor())) << line;  // no grid
    }
}

TEST(Browse, ArrowsMoveAndScrollAtTheEdges) {
    Fixture f(30, 5);
    f.key(Qt::Key_Up);  // nothing above the first row
    EXPECT_EQ(f.changes, 0);
    struct Step {
        Qt::Key key;
        std::string row;
        int line;
    } steps[] = {
        {Qt::Key_Down, "ROW002", 2}, {Qt::Key_Down, "ROW003", 3}, {Qt::Key_Down, "ROW004", 4},
        {Qt::Key_Down, "ROW005", 5}, {Qt::Key_Down, "ROW006", 5}, {Qt::Key_Up, "ROW005", 4},
        {Qt::Key_Up, "ROW004", 3},
    };
    for (const auto& s : steps) {
        f.key(s.key);
        EXPECT_EQ(f.src->current(), s.row);
        EXPECT_EQ(f.brw->nRowPos, s.line) << s.row;
        // The scroll bar value follows the current row's live rank.
        EXPECT_EQ(f.brw->oVScroll->value(), f.src->keyNo());
    }
    // One bChange for each of the seven steps.
    EXPECT_EQ(f.changes, 7);
    f.key(Qt::Key_End);
    EXPECT_EQ(f.src->current(), "ROW030");
    EXPECT_EQ(f.brw->nRowPos, 5);
    const int before = f.changes;
    f.key(Qt::Key_Down);  // nothing below the last row
    f.key(Qt::Key_End);   // already there
    EXPECT_EQ(f.changes, before);
    f.key(Qt::Key_Home);
    EXPECT_EQ(f.src->current(), "ROW001");
    EXPECT_EQ(f.brw->nRowPos, 1);
    f.key(Qt::Key_Home);
    // Home on the first row is no change, so only the first Home was counted.
    EXPECT_EQ(f.changes, before + 1);
}

TEST(Browse, ScrolledLinesShowTheRightRows) {
    // The buffer is scrolled, not redrawn, on a move past the bottom line: what it shows must
    // equal a full redraw.
    Fixture f(30, 5);
    for (int i = 0; i < 7; ++i) f.key(Qt::Key_Down);
    for (int i = 0; i < 3; ++i) f.key(Qt::Key_Up);
    const QImage moved = f.brw->buffer().copy();
    f.brw->DrawBrowse();
    // QImage equality compares every pixel.
    EXPECT_EQ(moved, f.brw->buffer());
}

TEST(Browse, FewerRowsThanLinesEndOnItsOwnLine) {
    Fixture f(4, 10);
    f.key(Qt::Key_End);
    EXPECT_EQ(f.src->current(), "ROW004");
    EXPECT_EQ(f.brw->nRowPos, 4);
    EXPECT_EQ(f.changes, 1);
    f.key(Qt::Key_End);
    EXPECT_EQ(f.changes, 1);
}

TEST(Browse, PagingStopsAtTheEnds) {
    Fixture f(23, 10);
    f.key(Qt::Key_PageDown);
    EXPECT_EQ(f.src->current(), "ROW011");
    EXPECT_EQ(f.brw->nRowPos, 1);
    f.key(Qt::Key_PageDown);
    EXPECT_EQ(f.src->current(), "ROW021");
    f.key(Qt::Key_PageDown);  // two rows left: onto the last row
    EXPECT_EQ(f.src->current(), "ROW023");
    EXPECT_EQ(f.brw->nRowPos, 3);
    const int before = f.changes;
    f.key(Qt::Key_PageDown);
    EXPECT_EQ(f.changes, before);
    // PageUp goes back ten rows, from ROW023 to ROW013 and then to ROW003.
    f.key(Qt::Key_PageUp);
    EXPECT_EQ(f.src->current(), "ROW013");
    f.key(Qt::Key_PageUp);
    EXPECT_EQ(f.src->current(), "ROW003");
    f.key(Qt::Key_PageUp);  // fewer than a page above: the first row on line 1
    EXPECT_EQ(f.src->current(), "ROW001");
    EXPECT_EQ(f.brw->nRowPos, 1);
}

TEST(Browse, StabilizeAfterDeletingTheCurrentRow) {
    Fixture f(12, 5);
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Down);
    f.src->deleted[2] = true;  // ROW003, the current row
    f.brw->Stabilize(false);
    EXPECT_EQ(f.src->current(), "ROW004");
    EXPECT_EQ(f.brw->nRowPos, 3);
    EXPECT_EQ(f.brw->oVScroll->maximum(), 11);
    f.key(Qt::Key_End);
    f.src->deleted[11] = true;  // the last row
    const int before = f.changes;
    // With the last row deleted, no row follows it, so resync goes back to ROW011; that is a
    // change of row, counted once.
    f.brw->Stabilize(false);
    EXPECT_EQ(f.src->current(), "ROW011");
    EXPECT_EQ(f.changes, before + 1);
    EXPECT_EQ(f.brw->nRowPos, 5);  // the screen still filled to the last row
}

TEST(Browse, StabilizeChoosesTheLine) {
    struct Case {
        int rows;
        int key;     // 1-based position made current from outside
        int rowPos;  // the line before
        int expected;
    } cases[] = {
        {20, 3, 5, 3},   // within the first screenful: its position
        {4, 4, 1, 4},    // all rows fit: its position
        {20, 12, 2, 2},  // elsewhere: the line kept
        {20, 19, 1, 4},  // near the end: low enough to fill the screen
    };
    for (const auto& c : cases) {
        Fixture f(c.rows, 5);
        f.brw->nRowPos = c.rowPos;
        f.src->keyGoto(c.key);
        f.brw->Stabilize(false);
        EXPECT_EQ(f.brw->nRowPos, c.expected) << c.rows << " " << c.key;
        // Whatever the line, the scroll value is the key position.
        EXPECT_EQ(f.brw->oVScroll->value(), c.key);
    }
}

// The highlighted row uses nClrBackFocus while the browse has the focus and mid grey once another
// widget takes it; other lines keep the pane colour.
TEST(Browse, HighlightWithAndWithoutFocus) {
    Fixture f(5, 5);
    // A focusable sibling, so the focus can leave the browse while the window stays active.
    QWidget elsewhere(f.window.get());
    elsewhere.setFocusPolicy(Qt::StrongFocus);
    elsewhere.setGeometry(350, 10, 20, 20);
    elsewhere.show();
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    f.brw->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(f.brw->HasFocus());
    f.key(Qt::Key_Down);
    const int y = f.lineY(2);
    EXPECT_EQ(f.pixel(60, y), rgb(f.brw->nClrBackFocus));
    elsewhere.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.pixel(60, y), QColor(128, 128, 128));
    EXPECT_EQ(f.pixel(60, f.lineY(1)), rgb(f.brw->paneColor()));
}

TEST(Browse, PaintsHeaderGridAndClip) {
    Fixture f(0, 5, {"NOME", "NUM"}, {120, 60});
    // With bLine cleared, the lines come from the rows passed to SetArray.
    f.brw->bLine = nullptr;
    f.brw->SetArray({{std::string(40, 'W'), std::string("  7  ")}});
    f.brw->DrawBrowse();
    const int lh = f.brw->nLineHeight();
    const int half = lh / 2;
    EXPECT_EQ(f.pixel(250, 0), QColor(254, 254, 255));
    // The header gradient runs from near white at the top to blue-grey halfway down.
    EXPECT_EQ(f.pixel(250, half), QColor(212, 219, 237));
    const QRgb grid = QApplication::palette().color(QPalette::Dark).rgb();
    const int y = f.lineY(1);
    EXPECT_EQ(f.pixel(119, y).rgb(), grid);               // right edge of column 1
    EXPECT_EQ(f.pixel(60, lh + 1 + lh - 1).rgb(), grid);  // under the line
    // Text stops 3 pixels short of the cell's right edge: the last pixels are background.
    const QColor back = f.pixel(118, y);
    // Columns 100 to 116 must differ from the background at x = 118 on some row, which shows that
    // the forty W's reach up to the clip.
    bool inked = false;
    for (int x = 100; x < 117; ++x)
        for (int yy = lh + 1; yy < 2 * lh; ++yy) inked |= f.pixel(x, yy) != f.pixel(118, yy);
    EXPECT_TRUE(inked);  // the long text reaches the clip
    for (int x = 117; x < 119; ++x)
        for (int yy = lh + 1; yy < 2 * lh - 1; ++yy) EXPECT_EQ(f.pixel(x, yy), back) << x;
}

TEST(Browse, RightAndCentredValuesAreTrimmed) {
    auto inkSpan = [](Fixture& f, int x0, int x1) {
        int first = -1, last = -1;
        const int lh = f.brw->nLineHeight();
        for (int x = x0; x < x1; ++x)
            for (int y = 2 * lh + 1; y < 3 * lh - 1; ++y)  // line 2: not highlighted
                if (f.pixel(x, y).lightness() < 128) {
                    if (first < 0) first = x;
                    last = x;
                }
        struct Span {
            int first, last;
        };
        return Span{first, last};
    };
    Fixture f(0, 3, {"A", "B", "C"}, {80, 80, 80});
    // Columns A, B and C are left-aligned, right-aligned and centred: false, true and "C".
    f.brw->aJustify = {false, true, std::string("C")};
    f.brw->bLine = nullptr;
    // Row 1 is the highlighted current row, so the spans are read from row 2.
    f.brw->SetArray({{std::string("-")},
                     {std::string("X    "), std::string("X    "), std::string("    X    ")}});
    f.brw->DrawBrowse();
    const auto left = inkSpan(f, 0, 80);
    const auto right = inkSpan(f, 80, 160);
    const auto centre = inkSpan(f, 160, 240);
    EXPECT_LE(left.first, 4);
    // Column B ends at 160 and text stops 3 pixels short of it, so once the trailing blanks are
    // trimmed, the last ink falls between 154 and 156.
    EXPECT_GE(right.last, 160 - 3 - 3);  // ends near the clip, blanks trimmed
    EXPECT_LT(right.last, 160 - 3);
    const int mid = (centre.first + centre.last) / 2;
    // Centred text, with blanks trimmed on both sides, has its middle within 4 pixels of column
    // C's centre, 200.
    EXPECT_NEAR(mid, 160 + 80 / 2, 4);
}

TEST(Browse, MouseClicksMoveAndCallBack) {
    Fixture f(20, 6);
    int headerClicks = 0, clicks = 0, rclicks = 0, dbl = 0;
    // aActions is indexed by column; only column 2's header has an action.
    f.brw->aActions = {nullptr, [&] { ++headerClicks; }};
    f.brw->bLClicked = [&](int, int) { ++clicks; };
    f.brw->bRClicked = [&](int, int) { ++rclicks; };
    f.brw->bLDblClick = [&](int, int) { ++dbl; };
    QWidget* w = f.brw->hWnd.data();
    // A left click selects the row under it and calls bLClicked. A right click selects and calls
    // only bRClicked, and a double click selects and calls bLDblClick.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, f.lineY(4)));
    EXPECT_EQ(f.src->current(), "ROW004");
    EXPECT_EQ(f.brw->nRowPos, 4);
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(150, 3));  // header of column 2
    EXPECT_EQ(headerClicks, 1);
    EXPECT_EQ(f.src->current(), "ROW004");
    QTest::mouseClick(w, Qt::RightButton, {}, QPoint(20, f.lineY(2)));
    EXPECT_EQ(f.src->current(), "ROW002");
    EXPECT_EQ(rclicks, 1);
    EXPECT_EQ(clicks, 1);
    QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(20, f.lineY(5)));
    EXPECT_EQ(f.src->current(), "ROW005");
    EXPECT_EQ(dbl, 1);
}

TEST(Browse, DoubleClickBelowTheLastRowDoesNothing) {
    Fixture f(3, 8);
    int dbl = 0;
    f.brw->bLDblClick = [&](int, int) { ++dbl; };
    QTest::mouseDClick(f.brw->hWnd.data(), Qt::LeftButton, {}, QPoint(20, f.lineY(7)));
    EXPECT_EQ(f.src->current(), "ROW003");
    EXPECT_EQ(dbl, 0);
}

TEST(Browse, WheelMovesByRowOrPage) {
    Fixture f(40, 5);
    // Sends a vertical wheel event: a delta of 120 is one notch, and a negative delta scrolls
    // down.
    auto wheel = [&](int delta, Qt::MouseButtons buttons) {
        QWheelEvent e(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, delta), buttons, {},
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.brw->hWnd.data(), &e);
    };
    wheel(-120, Qt::NoButton);
    EXPECT_EQ(f.src->current(), "ROW002");
    wheel(-240, Qt::NoButton);
    EXPECT_EQ(f.src->current(), "ROW004");
    // Holding the middle button turns a notch into a page of five rows, from ROW004 to ROW009.
    wheel(-120, Qt::MiddleButton);
    EXPECT_EQ(f.src->current(), "ROW009");
    wheel(120, Qt::NoButton);
    EXPECT_EQ(f.src->current(), "ROW008");
    wheel(60, Qt::NoButton);  // half a notch: nothing yet
    EXPECT_EQ(f.src->current(), "ROW008");
    // The two half notches add up to one, so the list moves up one row.
    wheel(60, Qt::NoButton);
    EXPECT_EQ(f.src->current(), "ROW007");
}

TEST(Browse, VerticalScrollBarMovesAndTracksThePosition) {
    Fixture f(100, 10);
    QScrollBar* sb = f.brw->oVScroll;
    // The range runs from 1 to the row count, so the value is the key position.
    EXPECT_EQ(sb->minimum(), 1);
    EXPECT_EQ(sb->maximum(), 100);
    sb->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(f.src->current(), "ROW002");
    // The page step is the ten lines, so ROW002 becomes ROW012.
    sb->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(f.src->current(), "ROW012");
    EXPECT_EQ(sb->value(), 12);
    sb->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(f.src->current(), "ROW002");
    sb->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(f.src->current(), "ROW001");
    // Dragging the thumb goes straight to the row at that key position.
    sb->setSliderDown(true);
    sb->setSliderPosition(57);
    sb->setSliderDown(false);
    EXPECT_EQ(f.src->current(), "ROW057");
    EXPECT_EQ(sb->value(), 57);
    sb->setSliderDown(true);
    sb->setSliderPosition(99);
    sb->setSliderDown(false);
    EXPECT_EQ(f.src->current(), "ROW099");
    EXPECT_EQ(f.brw->nRowPos, 9);  // the screen filled to the last row
}

// Where the style puts a part of a scroll bar, as the bar itself asks.
static QRect scrollBarPart(const QScrollBar* sb, QStyle::SubControl part) {
    // Fills the style option from the bar's current state, so the style computes the same
    // rectangles it paints.
    QStyleOptionSlider opt;
    opt.initFrom(sb);
    opt.subControls = QStyle::SC_All;
    opt.orientation = sb->orientation();
    if (sb->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    opt.minimum = sb->minimum();
    opt.maximum = sb->maximum();
    opt.sliderPosition = sb->sliderPosition();
    opt.sliderValue = sb->value();
    opt.singleStep = sb->singleStep();
    opt.pageStep = sb->pageStep();
    opt.upsideDown = sb->invertedAppearance();
    return sb->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, sb);
}

// The mean grey of r's pixels outside except, or 0 when none remain.
static double meanGrey(const QImage& img, const QRect& r, const QRect& except = {}) {
    double sum = 0;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (!except.contains(x, y)) sum += qGray(img.pixel(x, y)), ++n;
    return n ? sum / n : 0;
}

// A register of 64 rows, 29 on the screen: the thumb is a small block, clearly darker than the
// groove, standing at the current row's place among all rows (a screenful-long light thumb was
// read the wrong way round: the grey groove at both ends taken for the thumb).
TEST(Browse, ScrollBarThumbStandsAtTheRowPosition) {
    Fixture f(64, 29);
    QScrollBar* sb = f.brw->oVScroll;
    for (int target : {1, 32, 64}) {
        f.src->keyGoto(target);
        f.brw->Stabilize(false);
        QApplication::processEvents();
        const QRect groove = scrollBarPart(sb, QStyle::SC_ScrollBarGroove);
        const QRect thumb = scrollBarPart(sb, QStyle::SC_ScrollBarSlider);
        ASSERT_FALSE(thumb.isEmpty());
        // The thumb is at most an eighth of the groove.
        EXPECT_LE(thumb.height() * 8, groove.height()) << "row " << target;
        // The expected thumb place puts row 1 at the groove top and row 64 at its bottom, linear
        // in between; row 32, for example, sits at 31/63 of the height.
        const double at = groove.top() + (target - 1) * double(groove.height()) / 63;
        EXPECT_GE(at, thumb.top() - 1) << "row " << target;
        EXPECT_LE(at, thumb.bottom() + 1) << "row " << target;
        const QImage img = sb->grab().toImage();
        // Insets of 2 pixels keep the borders out, and the groove's mean leaves the thumb out.
        const double thumbGrey = meanGrey(img, thumb.adjusted(2, 2, -2, -2));
        const double grooveGrey = meanGrey(img, groove.adjusted(2, 0, -2, 0), thumb);
        EXPECT_LT(thumbGrey + 25, grooveGrey) << "row " << target;
        // The bar paints all of itself: nothing of an earlier thumb or of the list shows through.
        QImage own(sb->size(), QImage::Format_RGB32);
        own.fill(Qt::magenta);
        sb->render(&own, QPoint(), QRegion(), QWidget::RenderFlags());
        int unpainted = 0;
        for (int y = 0; y < own.height(); ++y)
            for (int x = 0; x < own.width(); ++x) unpainted += own.pixel(x, y) == qRgb(255, 0, 255);
        EXPECT_EQ(unpainted, 0) << "row " << target;
    }
    // Dragging the thumb from the last row up to the middle goes back to the middle rows.
    const QPoint from = scrollBarPart(sb, QStyle::SC_ScrollBarSlider).center();
    const QPoint to(from.x(), scrollBarPart(sb, QStyle::SC_ScrollBarGroove).center().y());
    // A real press, move and release, so the drag goes through the bar's own mouse handling.
    QTest::mousePress(sb, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), sb->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(sb, &move);
    QTest::mouseRelease(sb, Qt::LeftButton, {}, to);
    // The middle of 64 rows is 32, and keys from 26 to 38 are accepted around it.
    EXPECT_GE(f.src->keyNo(), 26);
    EXPECT_LE(f.src->keyNo(), 38);
    EXPECT_EQ(sb->value(), f.src->keyNo());
}

// Printable keys and Backspace reach bKeyChar as character codes, with 8 for Backspace. Enter
// calls bLDblClick, and Escape goes on to the dialog.
TEST(Browse, KeysToCallbacksAndTheDialog) {
    ensureApp();
    TDialog::Spec spec;
    spec.nBottom = 300, spec.nRight = 300;
    TDialog dlg(spec);
    dlg.Activate(true, false);
    BrowseParams p;
    p.aHeaders = {"NOME"};
    std::vector<int> typed;
    int enter = 0;
    TWBrowse* brw = TWBrowse::New(5, 5, 250, 200, dlg, std::move(p));
    ASSERT_NE(brw->hWnd, nullptr);
    brw->SetArray({{std::string("A")}, {std::string("B")}});
    brw->bKeyChar = [&](int k) {
        typed.push_back(k);
        return false;
    };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.hWnd.data()));
    brw->SetFocus();
    QTest::keyClicks(brw->hWnd.data(), "bi");
    QTest::keyClick(brw->hWnd.data(), Qt::Key_Backspace);
    EXPECT_EQ(typed, (std::vector<int>{'b', 'i', 8}));
    brw->bLDblClick = [&](int, int) { ++enter; };
    QTest::keyClick(brw->hWnd.data(), Qt::Key_Return);
    EXPECT_EQ(enter, 1);
    EXPECT_TRUE(dlg.isOpen());
    QTest::keyClick(brw->hWnd.data(), Qt::Key_Escape);  // goes on to the dialog, which closes
    QApplication::processEvents();
    EXPECT_FALSE(dlg.isOpen());
    // Deletes the widgets queued for later deletion before the next test runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ReDefine binds to control 101 of a template. The window exists only after Activate, is placed
// from dialog units and is gone once the dialog ends.
TEST(Browse, BoundFromATemplate) {
    ensureApp();
    registerTemplate(
        "BRWTEST DIALOG 0, 0, 200, 150\n"
        "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
        "CAPTION \"Prova\"\n"
        "FONT 8, \"MS Sans Serif\"\n"
        "BEGIN\n"
        "    CONTROL \"\", 101, \"TWBrowse\", WS_BORDER | WS_VSCROLL, 10, 10, 180, 100\n"
        "    PUSHBUTTON \"&Chiudi\", 201, 10, 120, 40, 15\n"
        "END\n");
    TDialog dlg("BRWTEST");
    BrowseParams p;
    p.aHeaders = {"VOCE", ""};
    p.aColSizes = {80, 0};
    TWBrowse* brw = TWBrowse::ReDefine(101, dlg, std::move(p));
    brw->SetArray({{std::string("uno")}, {std::string("due")}, {std::string("tre")}});
    EXPECT_EQ(brw->hWnd, nullptr);  // made when the dialog opens
    dlg.Activate(true, false);
    ASSERT_NE(brw->hWnd, nullptr);
    QApplication::processEvents();
    const QRect expected = dlg.toPixels(10, 10, 180, 100);
    EXPECT_EQ(brw->hWnd->x(), expected.x());
    // The height may differ from the template's by under a line, since the browse fits its height
    // to whole lines.
    EXPECT_LE(std::abs(brw->hWnd->height() - expected.height()), brw->nLineHeight());
    brw->GoBottom();
    EXPECT_EQ(brw->nAt, 3);
    EXPECT_EQ(brw->nRowPos, 3);
    dlg.End(2);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(brw->hWnd, nullptr);
    unregisterTemplate("BRWTEST");
}

// A register's template has no default button: none is framed as default while the list has
// the focus, and Enter there edits the row instead of pressing "&Aggiungi". A template's
// DEFPUSHBUTTON stays the default.
TEST(Browse, EnterInARegisterListEditsTheRowAndNoButtonIsDefault) {
    ensureApp();
    registerTemplate(
        "REGTEST DIALOG 0, 0, 200, 150\n"
        "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
        "CAPTION \"Registro\"\n"
        "FONT 8, \"MS Sans Serif\"\n"
        "BEGIN\n"
        "    CONTROL \"\", 101, \"TWBrowse\", WS_BORDER | WS_VSCROLL, 10, 10, 180, 100\n"
        "    PUSHBUTTON \"&Aggiungi\", 201, 10, 120, 40, 15\n"
        "    PUSHBUTTON \"&Chiudi\", 202, 60, 120, 40, 15\n"
        "END\n");
    registerTemplate(
        "DEFTEST DIALOG 0, 0, 200, 60\n"
        "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
        "CAPTION \"Prova\"\n"
        "FONT 8, \"MS Sans Serif\"\n"
        "BEGIN\n"
        "    EDITTEXT 101, 10, 10, 100, 12\n"
        "    PUSHBUTTON \"&Annulla\", 202, 60, 30, 40, 15\n"
        "    DEFPUSHBUTTON \"&Conferma\", 201, 10, 30, 40, 15\n"
        "END\n");
    // The texts of the visible buttons currently shown as default.
    auto visibleDefaults = [](TDialog& dlg) {
        QStringList names;
        for (auto* b : dlg.hWnd->findChildren<QPushButton*>())
            if (b->isVisible() && b->isDefault()) names << b->text();
        return names;
    };
    TDialog dlg("REGTEST");
    int edits = 0, adds = 0;
    BrowseParams p;
    p.aHeaders = {"TIPO"};
    p.bLDblClick = [&](int, int) { ++edits; };
    TWBrowse* brw = TWBrowse::ReDefine(101, dlg, std::move(p));
    brw->SetArray({{std::string("uno")}, {std::string("due")}});
    TButton::ReDefine(201, dlg, [&] { ++adds; });
    TButton::ReDefine(202, dlg, [&] { dlg.End(2); });
    dlg.Activate(true, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.hWnd.data()));
    brw->SetFocus();
    QApplication::processEvents();
    EXPECT_EQ(visibleDefaults(dlg), QStringList());
    QTest::keyClick(brw->hWnd.data(), Qt::Key_Return);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(adds, 0);
    // A button with the focus is framed; back in the list, none is.
    ITEM(dlg, 201)->SetFocus();
    QApplication::processEvents();
    EXPECT_EQ(visibleDefaults(dlg), QStringList{"&Aggiungi"});
    brw->SetFocus();
    QApplication::processEvents();
    EXPECT_EQ(visibleDefaults(dlg), QStringList());
    dlg.End(2);

    TDialog withDefault("DEFTEST");
    withDefault.Activate(true, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(withDefault.hWnd.data()));
    EXPECT_EQ(visibleDefaults(withDefault), QStringList{"&Conferma"});
    withDefault.End(2);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    unregisterTemplate("REGTEST");
    unregisterTemplate("DEFTEST");
}

TEST(Browse, NavigationKeysTellTheSearches) {
    Fixture f(10, 5);
    int told = 0;
    // bNavigated is static and shared by every browse, so it is cleared before the checks to keep
    // it out of later tests.
    TWBrowse::bNavigated = [&](TWBrowse&) { ++told; };
    f.key(Qt::Key_Down);
    f.key(Qt::Key_End);
    f.key(Qt::Key_Home);
    f.key(Qt::Key_PageDown);
    QTest::mouseClick(f.brw->hWnd.data(), Qt::LeftButton, {}, QPoint(20, f.lineY(2)));
    TWBrowse::bNavigated = nullptr;
    // The four key moves are told; the mouse click is not.
    EXPECT_EQ(told, 4);
}

// With an array, nAt is the 1-based array row: moves stop at 1 and at the length, and an empty
// array leaves 0.
TEST(Browse, ListIsClampedToItsLength) {
    ensureApp();
    TWindow owner;
    QWidget w;
    BrowseParams p;
    p.aHeaders = {"VOCE"};
    auto* brw = makeControl<TWBrowse>(owner, 101, std::move(p));
    brw->create(&w, QRect(0, 0, 200, 200));
    brw->SetArray({{std::string("uno")}, {std::string("due")}, {std::string("tre")}});
    EXPECT_EQ(brw->cAlias, "ARRAY");
    EXPECT_EQ(brw->nAt, 1);
    brw->GoBottom();
    EXPECT_EQ(brw->nAt, 3);
    brw->GoDown();
    brw->PageDown();
    EXPECT_EQ(brw->nAt, 3);
    brw->PageUp();
    EXPECT_EQ(brw->nAt, 1);
    brw->SetArray({});
    EXPECT_EQ(brw->nAt, 0);
    brw->GoDown();
    EXPECT_EQ(brw->nAt, 0);
}

// The requested height is a header, eight lines and some extra pixels. On first show the browse
// keeps 3 extra pixels but brings +5 and −5 to whole lines, moving by no more than one line.
TEST(Browse, HeightIsCorrectedOnFirstShow) {
    ensureApp();
    struct Case {
        int extra;  // pixels beyond a whole number of lines
        int expectedExtra;
    } cases[] = {{0, 0}, {3, 3}, {5, 0}, {-5, 0}};
    for (const auto& c : cases) {
        TWindow owner;
        QWidget w;
        w.resize(400, 400);
        BrowseParams p;
        p.aHeaders = {"A"};
        auto* brw = makeControl<TWBrowse>(owner, 101, std::move(p));
        const int lh = brw->nLineHeight();
        const int whole = (lh + 1) + 8 * lh;
        brw->create(&w, QRect(0, 0, 200, whole + c.extra));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const int h = brw->hWnd.data()->height();
        EXPECT_EQ((h - (lh + 1)) % lh, c.expectedExtra < 0 ? 0 : c.expectedExtra) << c.extra;
        EXPECT_LE(std::abs(h - (whole + c.extra)), lh) << c.extra;
    }
}

// Without lHScroll, Right leaves the first column in place. With it, Right and Left move nColPos
// and call bColChange on each move.
TEST(Browse, HorizontalScrollingOnlyWhenAllowed) {
    Fixture f(5, 5, {"A", "B", "C"}, {150, 150, 0});
    f.key(Qt::Key_Right);
    EXPECT_EQ(f.brw->nColPos, 1);
    TWindow owner;
    QWidget w;
    BrowseParams p;
    p.aHeaders = {"A", "B", "C"};
    p.aColSizes = {150, 150, 0};
    p.lHScroll = true;
    auto* brw = makeControl<TWBrowse>(owner, 101, std::move(p));
    brw->create(&w, QRect(0, 0, 300, 200));
    brw->SetArray({{std::string("a"), std::string("b"), std::string("c")}});
    int colChanges = 0;
    brw->bColChange = [&] { ++colChanges; };
    brw->GoRight();
    EXPECT_EQ(brw->nColPos, 2);
    brw->GoRight();  // the stretched last column is never shown alone
    EXPECT_EQ(brw->nColPos, 2);
    brw->GoLeft();
    EXPECT_EQ(brw->nColPos, 1);
    EXPECT_EQ(colChanges, 2);
    // lHScroll also gives the browse a horizontal scroll bar.
    ASSERT_NE(brw->oHScroll, nullptr);
}

// Cell editing: the field lies over the cell; Enter and "OK" store the edit, Escape and "CANCEL"
// leave the variable alone.
TEST(Browse, EditColumnConfirmsOrLeavesTheValue) {
    struct Case {
        const char* name;
        bool buttons;
        std::function<void(QWidget& dialog, QLineEdit& field)> finish;
        bool confirmed;
    };
    // Clicks every child of the edit dialog whose tooltip matches.
    auto button = [](QWidget& dialog, const char* tip) {
        for (QWidget* w : dialog.findChildren<QWidget*>())
            if (w->toolTip() == tip) QTest::mouseClick(w, Qt::LeftButton);
    };
    const std::vector<Case> cases = {
        {"Enter", false, [](QWidget&, QLineEdit& f) { QTest::keyClick(&f, Qt::Key_Return); }, true},
        {"Escape", false, [](QWidget&, QLineEdit& f) { QTest::keyClick(&f, Qt::Key_Escape); },
         false},
        {"OK", true, [&](QWidget& d, QLineEdit&) { button(d, "Conferma"); }, true},
        {"CANCEL", true, [&](QWidget& d, QLineEdit&) { button(d, "Annulla"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(5, 5);
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Down);
        std::string value = "ROW003";
        // The edit dialog must open at the global top-left of column 1's cell on the current row.
        QPoint expectedAt = f.brw->hWnd->mapToGlobal(f.brw->AdjustEdit(1).topLeft());
        QPoint shownAt;
        // EditColumn runs a modal dialog, so the edit is driven from a zero-delay timer that fires
        // inside its event loop.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            shownAt = dialog->pos();
            auto* field = dialog->findChild<QLineEdit*>();
            ASSERT_NE(field, nullptr);
            field->setFocus();
            field->selectAll();
            // selectAll followed by typing replaces ROW003 with NUOVO1 in the field.
            QTest::keyClicks(field, "NUOVO1");
            c.finish(*dialog, *field);
            if (QApplication::activeModalWidget() == dialog) dialog->close();  // never hang
        });
        // Returns whether the edit was confirmed; value changes only in that case.
        EXPECT_EQ(f.brw->EditColumn(1, value, "", c.buttons), c.confirmed);
        EXPECT_EQ(value, c.confirmed ? "NUOVO1" : "ROW003");
        EXPECT_EQ(shownAt, expectedAt);
    }
}
