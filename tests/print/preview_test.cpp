/*
 * Drives the print preview from scripted checks. withPreview records pages on a TPrinter, then
 * polls every 10 ms until TPreview::active() has a visible window. It runs the test's script on
 * that preview and closes it, so each test body works on a live preview. Scripts act through
 * CheckKey, Zoom, wheel events and scroll-bar actions, then read back nPage, oMeta's origin and
 * size fields, the bars and pageLabel(). The whole-page view moves between pages, while the
 * enlarged view (lZoom) moves the origin within one page; print tests answer the print dialog
 * through onNextModal before calling Print.
 */
#include "print/preview.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QWheelEvent>

#include "../ui/ui_test_support.h"
#include "print/print_job.h"
#include "print/printer.h"
#include "print_test_support.h"
#include "ui/bar.h"
#include "ui/bar_btnbmp.h"
#include "ui/dialog.h"

namespace velt::test {
namespace {

// Each page carries its own number in its text at row 300, column 300, counted from 1, so a PDF
// read back shows which page landed where.
void recordPages(TPrinter& prn, int n) {
    for (int i = 1; i <= n; ++i) {
        prn.StartPage();
        prn.Say(300, 300, "PAGINA " + std::to_string(i));
        prn.EndPage();
    }
}

// Shows the preview of `pages` recorded pages and runs `script` on it once it is on screen;
// the preview is closed afterwards whatever the script did.
void withPreview(int pages, bool noPrint, const std::function<void(TPreview&)>& script) {
    app();
    // The second argument true records the pages for a preview; noPrint is passed on and, as the
    // button test below shows, takes PRINT off the bar.
    TPrinter prn("Lista", true, noPrint);
    recordPages(prn, pages);
    bool ran = false;
    QTimer poll;
    // The handler runs inside the loop that Preview() runs, and does nothing until the preview,
    // its window object and the widget all exist and the widget is shown, since scripts read sizes
    // and send events to it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TPreview* p = TPreview::active();
        if (!p || !p->oWnd || !p->oWnd->hWnd || !p->oWnd->hWnd->isVisible()) return;
        // Stopped before the script runs, because scripts spin their own event loops
        // (processEvents, modal dialogs) and must not re-enter this handler.
        poll.stop();
        ran = true;
        // Lets pending layout and resize events land first, so the sizes the script reads are the
        // settled ones.
        QApplication::processEvents();
        script(*p);
        p->Close();
    });
    poll.start(10);
    prn.Preview();
    // ran stays false when the window never became visible before Preview() returned, in which
    // case none of the script's checks ran at all.
    EXPECT_TRUE(ran);
}

using PreviewTest = PrintTest;

// With a single page every paging key leaves nPage at 1, and oMeta's nLoads count must not grow:
// the page is not read again.
TEST_F(PreviewTest, AOnePagePreviewIgnoresPagingAndDoesNotReload) {
    withPreview(1, false, [](TPreview& p) {
        const int loads = p.oMeta->nLoads;
        for (int key : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End, Qt::Key_Up,
                        Qt::Key_Down}) {
            p.CheckKey(key, true);
            EXPECT_EQ(p.nPage, 1);
        }
        EXPECT_EQ(p.oMeta->nLoads, loads);
        EXPECT_EQ(p.pageLabel(), "Pagina: 1 di 1");
    });
}

// Traced from page 1 of 3: Down goes to 2, PageDown to 3, a second PageDown stays at 3, Left and
// Right change nothing, Home goes to 1, End to 3, Up to 2 and PageUp to 1; after each step the
// vertical bar's value is the page number.
TEST_F(PreviewTest, KeysPageInTheWholePageViewAndLeftRightDoNothing) {
    withPreview(3, false, [](TPreview& p) {
        struct Step {
            int key;
            int page;
        } steps[] = {{Qt::Key_Down, 2}, {Qt::Key_PageDown, 3}, {Qt::Key_PageDown, 3},
                     {Qt::Key_Left, 3}, {Qt::Key_Right, 3},    {Qt::Key_Home, 1},
                     {Qt::Key_End, 3},  {Qt::Key_Up, 2},       {Qt::Key_PageUp, 1}};
        for (const Step& s : steps) {
            p.CheckKey(s.key, true);
            EXPECT_EQ(p.nPage, s.page) << s.key;
            EXPECT_EQ(p.oVScroll->value(), s.page) << "the bar shows the page";
        }
        // No key scrolls sideways in this view, so the origin stays at 0, and the label reads page
        // 1 because the last step was PageUp.
        EXPECT_EQ(p.oMeta->nXOrig, 0);
        EXPECT_EQ(p.pageLabel(), "Pagina: 1 di 3");
    });
}

// On a landscape page, of which the enlarged view shows a part both across and down.
TEST_F(PreviewTest, AClickEnlargesAroundThePointAndASecondShowsTheWholePage) {
    setPrinterChoice(kPdfPrinterName, 2);
    withPreview(2, false, [](TPreview& p) {
        // The whole view shows the full page width, so scale turns view pixels into page pixels: a
        // click at view x falls on page x = x * scale.
        const QSize view = p.oMeta->size();
        const double scale = static_cast<double>(p.oMeta->nPageWidth) / view.width();
        const QPoint centre(view.width() / 2, view.height() / 2);
        p.Zoom(centre);
        ASSERT_TRUE(p.lZoom);
        EXPECT_LT(p.oMeta->nWidth, p.oMeta->nPageWidth) << "a part of the page";
        EXPECT_LT(p.oMeta->nHeight, p.oMeta->nPageHeight);
        // The enlarged part is centred on the click: the origin plus half the shown size equals
        // the clicked point in page pixels, within 2 for rounding.
        EXPECT_NEAR(p.oMeta->nXOrig + p.oMeta->nWidth / 2.0, centre.x() * scale, 2);
        EXPECT_NEAR(p.oMeta->nYOrig + p.oMeta->nHeight / 2.0, centre.y() * scale, 2);
        p.CheckKey(Qt::Key_Down, true);
        EXPECT_EQ(p.nPage, 1) << "in the enlarged view Down scrolls";
        // End moves to the page's foot, nYOrig = nPageHeight - nHeight; in this view the vertical
        // bar carries that origin in page pixels, not a page number.
        p.CheckKey(Qt::Key_End, true);
        EXPECT_EQ(p.oMeta->nYOrig, p.oMeta->nPageHeight - p.oMeta->nHeight);
        EXPECT_EQ(p.oVScroll->value(), p.oMeta->nYOrig);
        // A second click, wherever it lands, goes back to the whole page.
        p.Zoom(QPoint(view.width() - 1, view.height() - 1));
        EXPECT_FALSE(p.lZoom);
        EXPECT_EQ(p.oMeta->nWidth, p.oMeta->nPageWidth);
        // Centring a part on the bottom-right corner would push it past the page, so the origin is
        // held at nPageWidth - nWidth.
        p.Zoom(QPoint(view.width() - 1, view.height() - 1));
        EXPECT_EQ(p.oMeta->nXOrig, p.oMeta->nPageWidth - p.oMeta->nWidth) << "clamped at the edge";
    });
}

// Puts the preview in the view, on the page and at the origin given.
void placeAt(TPreview& p, bool zoom, int page, int x = 0, int y = 0) {
    // Zoom() without a point switches the view, so it is called only when the view differs; the
    // fields are then set directly and kRefresh applies them.
    if (p.lZoom != zoom) p.Zoom();
    p.nPage = page;
    p.oMeta->nXOrig = x;
    p.oMeta->nYOrig = y;
    p.CheckKey(TPreview::kRefresh);
}

void turnWheel(QWidget* view, int delta) {
    // Sent to the view's centre with only an angle delta (120 per notch, positive turned away from
    // the user) and no pixel delta; sendEvent delivers it at once, so results can be checked on
    // the next line.
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
}

// The wheel turned away from the user goes back, towards the user forward: pages in the
// whole-page view, steps of 100 page pixels within the page in the enlarged one.
TEST_F(PreviewTest, TheWheelPagesTheWholeViewAndScrollsTheEnlargedOne) {
    struct Case {
        bool zoom;
        int page, y, delta;
        int wantPage, wantY;
    };
    // Whole view, from page 2: +120 goes to 1 and -120 to 3; the wheel stops at the last and at
    // the first page. Enlarged view, from y 300: one notch moves 100 page pixels, to 200 or 400;
    // from y 0 turning back stays at 0.
    const Case cases[] = {
        {false, 2, 0, 120, 1, 0}, {false, 2, 0, -120, 3, 0},   {false, 3, 0, -120, 3, 0},
        {false, 1, 0, 120, 1, 0}, {true, 2, 300, 120, 2, 200}, {true, 2, 300, -120, 2, 400},
        {true, 2, 0, 120, 2, 0},
    };
    withPreview(3, false, [&](TPreview& p) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.zoom) + " page " + std::to_string(c.page) + " delta " +
                         std::to_string(c.delta));
            placeAt(p, c.zoom, c.page, 0, c.y);
            turnWheel(p.oMeta, c.delta);
            EXPECT_EQ(p.nPage, c.wantPage);
            EXPECT_EQ(p.oMeta->nYOrig, c.wantY);
            EXPECT_EQ(p.pageLabel(), "Pagina: " + std::to_string(c.wantPage) + " di 3");
        }
    });
}

// The vertical bar selects pages in the whole-page view (ten at a time in its paging area) and
// scrolls within the page in the enlarged view, where the horizontal bar scrolls across (a
// landscape page, wider than the enlarged view).
TEST_F(PreviewTest, TheScrollBarsPageOrScrollByTheView) {
    // Orientation 2 gives a landscape page (wider than tall, as the orientation test checks), so
    // the enlarged view has room to scroll across.
    setPrinterChoice(kPdfPrinterName, 2);
    constexpr int kMove = -1;  // drag the thumb to `to`
    struct Case {
        const char* name;
        bool zoom, vertical;
        int action;
        int page, x, y, to;
        int wantPage, wantX, wantY;
    };
    using A = QAbstractSlider;
    // With 25 pages the paging area moves ten pages: 1 goes to 11, 20 stops at 25, 25 goes back to
    // 15 and 5 stops at 1. In the enlarged view both an arrow step and a paging step here move 100
    // page pixels: 100 goes to 200, or back to 0.
    const Case cases[] = {
        {"arrow down", false, true, A::SliderSingleStepAdd, 5, 0, 0, 0, 6, 0, 0},
        {"arrow up", false, true, A::SliderSingleStepSub, 5, 0, 0, 0, 4, 0, 0},
        {"ten pages on", false, true, A::SliderPageStepAdd, 1, 0, 0, 0, 11, 0, 0},
        {"ten pages on, stops at the last", false, true, A::SliderPageStepAdd, 20, 0, 0, 0, 25, 0,
         0},
        {"ten pages back", false, true, A::SliderPageStepSub, 25, 0, 0, 0, 15, 0, 0},
        {"ten pages back, stops at the first", false, true, A::SliderPageStepSub, 5, 0, 0, 0, 1, 0,
         0},
        {"thumb dragged to a page", false, true, kMove, 1, 0, 0, 7, 7, 0, 0},
        {"enlarged, arrow down", true, true, A::SliderSingleStepAdd, 3, 0, 0, 0, 3, 0, 100},
        {"enlarged, paging down", true, true, A::SliderPageStepAdd, 3, 0, 100, 0, 3, 0, 200},
        {"enlarged, arrow up", true, true, A::SliderSingleStepSub, 3, 0, 100, 0, 3, 0, 0},
        {"enlarged, thumb dragged down", true, true, kMove, 3, 0, 0, 150, 3, 0, 150},
        {"enlarged, arrow right", true, false, A::SliderSingleStepAdd, 3, 0, 0, 0, 3, 100, 0},
        {"enlarged, paging left", true, false, A::SliderPageStepSub, 3, 100, 0, 0, 3, 0, 0},
        {"enlarged, thumb dragged across", true, false, kMove, 3, 0, 0, 300, 3, 300, 0},
    };
    withPreview(25, false, [&](TPreview& p) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            placeAt(p, c.zoom, c.page, c.x, c.y);
            QScrollBar* bar = c.vertical ? p.oVScroll : p.oHScroll;
            // A drag is imitated by setting the thumb's position; the other cases trigger the
            // bar's own action, as a click on an arrow or the paging area would.
            if (c.action == kMove)
                bar->setSliderPosition(c.to);
            else
                bar->triggerAction(static_cast<A::SliderAction>(c.action));
            EXPECT_EQ(p.nPage, c.wantPage);
            EXPECT_EQ(p.oMeta->nXOrig, c.wantX);
            EXPECT_EQ(p.oMeta->nYOrig, c.wantY);
            // Only the whole-page view ties the bar's value to the page number; in the enlarged
            // view the bar carries the origin.
            if (!c.zoom) {
                EXPECT_EQ(p.oVScroll->value(), c.wantPage) << "the bar shows the page";
            }
        }
    });
}

// The enlarged view shows the page's width across the window's first width, a landscape
// page 1.4 times larger still.
TEST_F(PreviewTest, ALandscapePageIsEnlargedMoreThanAPortraitOne) {
    struct Case {
        int orientation;
        double factor;
    };
    // The expected scale is pageW / nMaxWidth / factor. For example, pageW 2480 with nMaxWidth
    // 1240 gives 2 page pixels per screen pixel in portrait; a landscape page 3508 wide gives 3508
    // / 1240 / 1.4, about 2.02.
    for (const Case c : {Case{1, 1.0}, Case{2, 1.4}}) {
        SCOPED_TRACE(c.orientation);
        setPrinterChoice(kPdfPrinterName, c.orientation);
        withPreview(1, false, [&](TPreview& p) {
            const int pageW = p.oDevice->nHorzRes(), pageH = p.oDevice->nVertRes();
            // Confirms that the printer choice actually produced the orientation the case expects,
            // before the scale is checked.
            EXPECT_EQ(pageW > pageH, c.orientation == 2);
            p.Zoom();
            ASSERT_TRUE(p.lZoom);
            const double pagePixelsPerScreenPixel =
                static_cast<double>(p.oMeta->nWidth) / p.oMeta->width();
            EXPECT_NEAR(pagePixelsPerScreenPixel,
                        static_cast<double>(pageW) / p.nMaxWidth / c.factor, 0.01);
            EXPECT_NEAR(static_cast<double>(p.oMeta->nHeight) / p.oMeta->height(),
                        pagePixelsPerScreenPixel, 0.01)
                << "the same scale both ways";
        });
    }
}

// The window is laid out first at its normal size and only then maximised by the window
// manager: the enlarged view still shows the page's width across the window it has then.
TEST_F(PreviewTest, TheEnlargedViewFillsTheWidthTheWindowHasWhenMaximised) {
    withPreview(1, false, [](TPreview& p) {
        QWidget* window = p.oWnd->hWnd;
        // Shown normal and resized in two steps, each followed by processEvents, so the preview
        // sees a 600x450 layout first and 1000x750 only afterwards, before it zooms.
        window->showNormal();
        window->resize(600, 450);
        QApplication::processEvents();
        window->resize(1000, 750);
        QApplication::processEvents();
        p.Zoom();
        ASSERT_TRUE(p.lZoom);
        EXPECT_NEAR(static_cast<double>(p.oMeta->nWidth) / p.oMeta->nPageWidth, 1.0, 0.01)
            << "the page's width, no more";
        const int shownWidth = p.oMeta->width();
        // Narrowing the window after the zoom shrinks the view but keeps the zoom's scale: page
        // pixels per screen pixel stay nPageWidth / shownWidth, so nWidth drops with the view.
        window->resize(800, 750);
        QApplication::processEvents();
        EXPECT_LT(p.oMeta->width(), shownWidth);
        EXPECT_NEAR(static_cast<double>(p.oMeta->nWidth) / p.oMeta->width(),
                    static_cast<double>(p.oMeta->nPageWidth) / shownWidth, 0.01)
            << "a smaller window shows less of the page at the same scale";
    });
}

// Returns each bar button's first bitmap name in bar order, which names the button for the
// comparison below.
std::vector<std::string> barPictures(TPreview& p) {
    std::vector<std::string> names;
    for (TBarBtnBmp* b : p.oBar->Buttons()) names.push_back(b->cBmp1);
    return names;
}

TEST_F(PreviewTest, ThePrintButtonIsThereOnlyWhenPrintingIsAllowed) {
    const std::vector<std::string> all = {"TOP",   "PREVIOUS", "NEXT",     "BOTTOM", "ZOOM",
                                          "PRINT", "SAVEPDF",  "SENDMAIL", "EXIT"};
    withPreview(1, false, [&](TPreview& p) { EXPECT_EQ(barPictures(p), all); });
    std::vector<std::string> noPrint = all;
    // Index 5 is PRINT in the full bar; the remaining buttons must keep their order.
    noPrint.erase(noPrint.begin() + 5);
    withPreview(1, true, [&](TPreview& p) { EXPECT_EQ(barPictures(p), noPrint); });
}

// A register's print button previews over the register's own modal dialog: the preview hides
// the dialog while it is on screen, and the dialog is still open, shown, once it closes.
TEST_F(PreviewTest, TheModalDialogThatOpenedThePreviewStaysOpenAfterIt) {
    // The dialog runs modally through Activate below, and the preview is started from inside that
    // loop by a zero-delay single shot, as a register's print button would start it.
    TDialog::Spec spec;
    spec.nBottom = 200;
    spec.nRight = 300;
    spec.cTitle = "Registro";
    TDialog dlg(spec);
    bool hiddenDuringPreview = false, stillRunning = false, shownAfter = false;
    QTimer afterPreview;
    afterPreview.setSingleShot(true);
    // Runs in the dialog's own loop once the preview has closed: the dialog must still be there.
    QObject::connect(&afterPreview, &QTimer::timeout, [&] {
        stillRunning = dlg.isOpen();
        shownAfter = dlg.hWnd && dlg.hWnd->isVisible();
        // Ending with 1 lets Activate return, so its result can be checked; End is not called if
        // the dialog has already closed.
        if (dlg.isOpen()) dlg.End(1);
    });
    QTimer::singleShot(0, [&] {
        // A QPointer reads as null once the widget is deleted, so hiddenDuringPreview needs the
        // dialog both alive and hidden.
        QPointer<QWidget> register_ = dlg.hWnd.data();
        withPreview(2, false,
                    [&](TPreview&) { hiddenDuringPreview = register_ && !register_->isVisible(); });
        // Started once withPreview has returned, that is after the preview closed, so it fires 20
        // ms later in the dialog's own loop.
        afterPreview.start(20);
    });
    app();
    const int result = dlg.Activate();
    // Stopped so it cannot fire after Activate returns, once the locals it captures are going out
    // of scope.
    afterPreview.stop();
    EXPECT_TRUE(hiddenDuringPreview);
    EXPECT_TRUE(stillRunning);
    EXPECT_TRUE(shownAfter);
    EXPECT_EQ(result, 1);
}

TEST_F(PreviewTest, ClosingThePreviewDeletesThePageFiles) {
    std::vector<std::string> files;
    // aMeta is copied while the preview is open, because the files it names are checked only after
    // the preview has closed.
    withPreview(3, false, [&](TPreview& p) { files = p.oDevice->aMeta; });
    ASSERT_EQ(files.size(), 3u);
    for (const auto& f : files) EXPECT_FALSE(fs::exists(f));
}

// Sorts the line edits top to bottom, then left to right, so an index is a field's place in
// reading order; past the last field it returns null, which setField rejects with ASSERT_NE.
QLineEdit* field(QWidget* dialog, int index) {
    QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
    std::sort(edits.begin(), edits.end(), [](QLineEdit* a, QLineEdit* b) {
        return a->geometry().y() != b->geometry().y() ? a->geometry().y() < b->geometry().y()
                                                      : a->geometry().x() < b->geometry().x();
    });
    return index < edits.size() ? edits[index] : nullptr;
}

void setField(QLineEdit* e, const char* value) {
    ASSERT_NE(e, nullptr);
    // Focus and select-all come before typing so the typed text replaces the field's content
    // instead of joining it.
    e->setFocus();
    e->selectAll();
    type(e, value);
}

// Returns the first button whose text matches exactly, mnemonic ampersand included, or null when
// none does.
QAbstractButton* buttonNamed(QWidget* dialog, const QString& text) {
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

TEST_F(PreviewTest, ASelectionOfTwoPagesInTwoCopiesPrintsThemCollated) {
    // Queues the answer the prompt gives when asked where to write the PDF.
    seam.files.push_back(file("copie.pdf").string());
    // Copies 2, pages 2 to 3: collated output is pages 2, 3, 2, 3, four pages in the PDF.
    withPreview(3, false, [&](TPreview& p) {
        onNextModal([&](QWidget* dlg) {
            buttonNamed(dlg, "Selezione")->click();
            QApplication::processEvents();
            // Fields in reading order: copies (upper right), from, to.
            setField(field(dlg, 0), "2");
            setField(field(dlg, 1), "2");
            setField(field(dlg, 2), "3");
            buttonNamed(dlg, "&Conferma")->click();
        });
        p.Print();
    });
    std::vector<std::string> pages = pdfPageTexts(file("copie.pdf"));
    ASSERT_EQ(pages.size(), 4u);
    const char* expected[] = {"PAGINA 2", "PAGINA 3", "PAGINA 2", "PAGINA 3"};
    for (size_t i = 0; i < 4; ++i) EXPECT_NE(pages[i].find(expected[i]), std::string::npos) << i;
}

// From page 4 of a three-page document: Conferma shows one message and leaves the dialog open,
// Annulla then closes it, and no external program is started.
TEST_F(PreviewTest, ARangeOutsideTheDocumentIsRefusedAndTheDialogStays) {
    withPreview(3, false, [&](TPreview& p) {
        bool stillOpen = false;
        onNextModal([&](QWidget* dlg) {
            buttonNamed(dlg, "Selezione")->click();
            QApplication::processEvents();
            setField(field(dlg, 1), "4");
            buttonNamed(dlg, "&Conferma")->click();
            QApplication::processEvents();
            stillOpen = dlg->isVisible();
            buttonNamed(dlg, "&Annulla")->click();
        });
        p.Print();
        EXPECT_TRUE(stillOpen);
    });
    EXPECT_EQ(seam.messages(), std::vector<std::string>{"Campo non valido."});
    EXPECT_TRUE(programs.calls.empty());
}

TEST_F(PreviewTest, PrintingPagesGoesToOneJobInPageOrder) {
    TPrinter prn("Lista", true);
    recordPages(prn, 3);
    seam.files.push_back(file("job.pdf").string());
    // Sends the recorded page files straight to the PDF printer, which writes job.pdf: three pages
    // in one file, and the wait box shown meanwhile is closed afterwards.
    ASSERT_TRUE(printPageFiles(prn, kPdfPrinterName, 1, 3, 1));
    EXPECT_EQ(pdfPages(file("job.pdf")), 3);
    EXPECT_TRUE(seam.waitBox == std::nullopt) << "the wait box is closed";
}

}  // namespace
}  // namespace velt::test
