/*
 * Checks how TPrinter records and outputs pages: where page files go and when they are removed,
 * and how texts are clipped, aligned and padded on a rendered page. It also covers how the text
 * grid (PRINTTXT, SETPROW, AMEMOLINE) lays out lines, and how pages become PDFs, mails and
 * file-name questions. Pages are recorded with StartPage, Say and drawing calls, and EndPage. They
 * are then either replayed with playPage into a QImage and measured by counting inked columns, or
 * written to a PDF and read back through poppler-utils. PrintTest's recording prompt and programs
 * stand in for the user and external tools, so tests check their calls and messages.
 */
#include "print/printer.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <fstream>
#include <functional>

#include "../ui/ui_test_support.h"
#include "print/mail.h"
#include "print/page_files.h"
#include "print/pdf.h"
#include "print/text_grid.h"
#include "print_test_support.h"
#include "ui/qtext.h"
#include "util/current_user.h"

namespace velt::test {
namespace {

// Each page gets word plus its number at row 300, column 300; the number counts from 1.
void recordPages(TPrinter& prn, int n, const std::string& word = "PAGINA") {
    for (int i = 1; i <= n; ++i) {
        prn.StartPage();
        prn.Say(300, 300, word + " " + std::to_string(i));
        prn.EndPage();
    }
}

using PrinterTest = PrintTest;

TEST_F(PrinterTest, APreviewOfThreePagesLeavesThreeMarkedPageFilesOutsideTheDataFolderUntilEnd) {
    const fs::path here = fs::current_path();
    TPrinter prn("Prova", true);
    ASSERT_TRUE(prn.isOpen());
    recordPages(prn, 3);
    ASSERT_EQ(prn.aMeta.size(), 3u);
    // Page files go into the parent of the process temp folder, each named \x7F, the page number
    // and .WMF, and nothing is written to the current folder.
    const fs::path folder = fs::path(processTempFolder()).parent_path();
    for (int i = 0; i < 3; ++i) {
        fs::path p = prn.aMeta[static_cast<size_t>(i)];
        EXPECT_EQ(p.parent_path(), folder);
        EXPECT_EQ(p.filename().string(), "\x7F" + std::to_string(i + 1) + ".WMF");
        EXPECT_TRUE(fs::exists(p));
        EXPECT_FALSE(fs::exists(here / p.filename())) << "nothing in the current folder";
    }
    // nPage is the next page to record, so after three pages it is 4.
    EXPECT_EQ(prn.nPage, 4);
    // The names are copied so they can still be checked once End has removed the files.
    std::vector<std::string> files = prn.aMeta;
    prn.End();
    for (const auto& f : files) EXPECT_FALSE(fs::exists(f));
}

TEST_F(PrinterTest, WithAUserWorkFolderThePagesGoThere) {
    fs::create_directories(file("user"));
    // ACS_TEMP is set before the printer is built and cleared again right after recording, so the
    // shared user is left as found before any check runs.
    currentUser().ACS_TEMP = file("user").string();
    TPrinter prn("Prova", true);
    recordPages(prn, 1);
    currentUser().ACS_TEMP.clear();
    EXPECT_EQ(fs::path(prn.aMeta[0]), file("user") /
                                          "\x7F"
                                          "1.WMF");
}

// NESSUNA names no installed printer: the object stays closed, says so once, records nothing,
// opens no preview and reports a width of 0.
TEST_F(PrinterTest, AMissingPrinterSaysSoAndLeavesAnInertObject) {
    TPrinter prn("Prova", true, false, "NESSUNA");
    EXPECT_FALSE(prn.isOpen());
    EXPECT_EQ(seam.messages(),
              std::vector<std::string>{"Impossibile trovare la stampante NESSUNA."});
    recordPages(prn, 2);
    EXPECT_TRUE(prn.aMeta.empty());
    prn.Preview();  // nothing opens
    EXPECT_EQ(prn.nHorzRes(), 0);
}

// After Cancel, pages still advance nPage (one before it and two after, so 4), but no page file is
// added past the first.
TEST_F(PrinterTest, AfterACancelNothingIsDrawnButPagesAreCounted) {
    TPrinter prn("Prova", true);
    recordPages(prn, 1);
    prn.Cancel();
    recordPages(prn, 2);
    EXPECT_EQ(prn.aMeta.size(), 1u);
    EXPECT_EQ(prn.nPage, 4);
}

// Renders a recorded page at full size.
QImage renderPage(TPrinter& prn, size_t index) {
    // Renders onto white at device resolution, so image pixels are page pixels.
    QImage img(prn.nHorzRes(), prn.nVertRes(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    playPage(p, readPageFile(prn.aMeta[index]), QSize(prn.nHorzRes(), prn.nVertRes()),
             QRectF(0, 0, img.width(), img.height()));
    return img;
}

// Counts the columns x in [left, right) that have a pixel with gray under 128 between top and
// bottom; the break stops at the first dark pixel, so each column counts once.
int inkColumns(const QImage& img, int top, int bottom, int left, int right) {
    int count = 0;
    for (int x = left; x < right; ++x)
        for (int y = top; y < bottom; ++y)
            if (qGray(img.pixel(x, y)) < 128) {
                ++count;
                break;
            }
    return count;
}

// Say takes the row first, then the column: the first text sits at row 100, column 1000, and is
// inspected in rows 100..250 and columns from 1000.
TEST_F(PrinterTest, TextWithAWidthIsAlignedInsideItAndCutAtItsEdge) {
    TPrinter prn("Prova", true);
    TFont f = TFont::New("Arial", 0, -100);
    prn.StartPage();
    prn.Say(100, 1000, "MMMMMMMMMMMMMMMMMMMM", &f, 400);  // far wider than 400 pixels
    prn.Say(400, 1000, "II", &f, 400, 0, kTransparent, say_align::kRight);
    prn.Say(700, 1000, "II", &f);
    prn.EndPage();
    QImage img = renderPage(prn, 0);
    // A text far wider than its 400-pixel box fills columns 1000..1400, and nothing shows from
    // column 1403 on.
    EXPECT_GT(inkColumns(img, 100, 250, 1000, 1400), 200) << "the text fills its box";
    EXPECT_EQ(inkColumns(img, 100, 250, 1403, 3000), 0) << "nothing past the clip";
    // "II" right-aligned in the same box ends near column 1400, leaving columns 1000..1250 blank;
    // without a width it starts at column 1000.
    EXPECT_GT(inkColumns(img, 400, 550, 1300, 1400), 0) << "right-aligned at column + width";
    EXPECT_EQ(inkColumns(img, 400, 550, 1000, 1250), 0);
    EXPECT_GT(inkColumns(img, 700, 850, 1000, 1100), 0) << "left-aligned without a width";
}

// A text is cut once it passes its box by more than 5 pixels, whatever its face and however its
// letters kern: a box 2 pixels short of that loses the last letter, one within it keeps it.
TEST_F(PrinterTest, ATextIsCutJustPastItsBoxAndKeptJustWithin) {
    struct Case {
        const char* face;
        bool bold;
        const char* text;
    };
    const Case cases[] = {{"Arial", false, "AVAVAV TAWAM"},
                          {"Arial", true, "Yo Ty LT VAW"},
                          {"Times New Roman", false, "To Va Wa AVM"},
                          {"Courier New", false, "RIGA 120 M"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + (c.bold ? " bold: " : ": ") + c.text);
        TPrinter prn("Prova", true);
        TFont f = TFont::New(c.face, 0, -100, c.bold);
        const int width = prn.GetTextWidth(c.text, &f);
        const int lastLetter = prn.GetTextWidth("M", &f);
        prn.StartPage();
        // width - 7 overruns the box by 7 pixels, past the 5 allowed, so the last letter goes;
        // width - 4 is within 5 and keeps it.
        prn.Say(100, 1000, c.text, &f, width - 7);
        prn.Say(400, 1000, c.text, &f, width - 4);
        prn.EndPage();
        QImage img = renderPage(prn, 0);
        // tail lies a third of an M's width before the text's end, inside the last letter: width
        // 1200 and M 90 give 1000 + 1200 - 30 = 2170; columns are checked from there to 20 past
        // the end.
        const int tail = 1000 + width - lastLetter / 3;
        EXPECT_EQ(inkColumns(img, 100, 250, tail, 1000 + width + 20), 0) << "cut";
        EXPECT_GT(inkColumns(img, 400, 550, tail, 1000 + width + 20), 0) << "kept";
    }
}

// A padded field's ending blanks are not drawn, but the text stays where they put it, and an
// underlined or struck-out text still marks them: the page looks as if the whole text was drawn.
TEST_F(PrinterTest, APaddedTextLooksAsIfDrawnWholeWhereverItsBlanksPutIt) {
    struct Case {
        const char* what;
        std::optional<int> width;
        int pad;
        bool underline, strikeOut;
    };
    const Case cases[] = {
        {"left in a column", 1500, say_align::kLeft, false, false},
        {"right in a column", 1500, say_align::kRight, false, false},
        {"centred in a column", 1500, say_align::kCentre, false, false},
        {"right of a point", std::nullopt, say_align::kRight, false, false},
        {"underlined, left in a column", 1500, say_align::kLeft, true, false},
        {"struck out, right in a column", 1500, say_align::kRight, false, true},
    };
    // The trailing blanks widen the advance, and so move a right-aligned or centred text
    // leftwards, even though they are not drawn.
    const std::string text = "ROSSI        ";
    const int row = 200, col = 2000;
    const QRect strip(0, row - 50, 4000, 250);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPrinter prn("Prova", true);
        TFont f = TFont::New("Arial", 0, -100, false, false, c.underline, c.strikeOut);
        prn.StartPage();
        prn.Say(row, col, text, &f, c.width, 0, kTransparent, c.pad);
        prn.EndPage();
        auto render = [&](const std::function<void(QPainter&)>& draw) {
            QImage img(strip.size(), QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            p.translate(-strip.topLeft());
            draw(p);
            return img;
        };
        const QSize pageSize(prn.nHorzRes(), prn.nVertRes());
        const QImage page = render([&](QPainter& p) {
            playPage(p, readPageFile(prn.aMeta[0]), pageSize, QRectF(QPointF(), pageSize));
        });
        // The whole text recorded by the painter at the place the printer computes for it.
        QPicture recorded;
        recorded.setBoundingRect(QRect(QPoint(), pageSize));
        {
            const QFont font = f.qFont();
            // The place the printer computes: right gives col + room - advance, centre gives col +
            // (room - advance) / 2, left gives col. With no width, room is 0, so right-aligned
            // text ends at col; advance 700 with room 1500 right-aligned starts at 2000 + 800 =
            // 2800.
            const double advance = QFontMetricsF(font).horizontalAdvance(qs(text));
            const double room = c.width.value_or(0);
            const double x = c.pad == say_align::kRight    ? col + room - advance
                             : c.pad == say_align::kCentre ? col + (room - advance) / 2
                                                           : col;
            QPainter p(&recorded);
            p.setFont(font);
            p.setPen(Qt::black);
            // The baseline is row plus the font's ascent, so the text's top sits at row.
            p.drawText(QPointF(x, row + QFontMetricsF(font).ascent()), qs(text));
        }
        const QImage whole = render(
            [&](QPainter& p) { playPage(p, recorded, pageSize, QRectF(QPointF(), pageSize)); });
        EXPECT_GT(inkColumns(page, 0, strip.height(), 0, strip.width()), 100) << "drawn";
        // Image equality compares every pixel of the strip, so a blank, an underline or a
        // strike-out segment missing from the page file fails here.
        EXPECT_TRUE(page == whole) << "as the whole text drawn at its place";
    }
}

TEST_F(PrinterTest, TwoTextsOnOneGridLineShareTheLine) {
    TPrinter prn("Prova", true);
    prn.StartPage();
    // A PRINTTXT without a column starts a new line; with nCol it stays on the current one. A line
    // is nVertRes / kGridLines pixels tall.
    PRINTTXT({"Nome:"}, prn);
    const int row = SETPROW();
    PrintTxtOptions at10;
    at10.nCol = 10;
    PRINTTXT({"ROSSI"}, prn, at10);
    EXPECT_EQ(SETPROW(), row) << "a column keeps the line";
    PRINTTXT({"Via:"}, prn);
    EXPECT_EQ(SETPROW(), row + prn.nVertRes() / kGridLines) << "no column: a new line";
    prn.EndPage();
    // After EndPage the row is back to 0 for the next page.
    EXPECT_EQ(SETPROW(), 0);
    QImage img = renderPage(prn, 0);
    // Grid column 10 plus printMargin(), turned into pixels as columns * nHorzRes / kGridColumns.
    const int x10 = (10 + printMargin()) * prn.nHorzRes() / kGridColumns;
    EXPECT_GT(inkColumns(img, row, row + 60, x10, x10 + 40), 0) << "the value at margin + 10";
}

TEST_F(PrinterTest, LineBreakingCutsLongWordsAndMarksParagraphEnds) {
    TPrinter prn("Prova", true);
    const std::string longWord(400, 'W');
    struct Case {
        std::string text;
        int len;
        std::vector<std::string> expected;  // empty: only the checks below the table
    };
    // Each paragraph's last line ends with \x7F, a CR LF splits paragraphs, and an empty text
    // gives no lines at all.
    const std::vector<Case> cases = {
        {"uno due", 70, {"uno due\x7F"}},
        {"uno\r\ndue", 70, {"uno\x7F", "due\x7F"}},
        {"", 70, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AMEMOLINE(c.text, prn, c.len), c.expected);
    }
    // A word wider than the line is cut into pieces no wider than len grid columns (plus one pixel
    // for rounding), whether it starts the text, follows a blank or follows a short word; the last
    // piece carries the paragraph mark.
    for (const std::string& text : {longWord, " " + longWord, "ab " + longWord}) {
        SCOPED_TRACE(text.substr(0, 4));
        std::vector<std::string> lines = AMEMOLINE(text, prn, 10);
        ASSERT_GT(lines.size(), 1u);
        std::string joined;
        for (const auto& l : lines) {
            EXPECT_LE(prn.GetTextWidth(l), 10 * prn.nHorzRes() / kGridColumns + 1);
            joined += l;
        }
        EXPECT_NE(joined.find(longWord.substr(0, 50)), std::string::npos);
        EXPECT_EQ(lines.back().back(), '\x7F');
    }
    // Lines break at blanks: every piece is whole words of the text.
    const std::string text = "alfa beta gamma delta epsilon zeta eta theta iota kappa";
    std::vector<std::string> lines = AMEMOLINE(text, prn, 8);
    ASSERT_GT(lines.size(), 2u);
    // Each piece, stripped of its end mark and leading blanks, must appear in the text between
    // blanks, so it is whole words, and must fit in 8 grid columns.
    for (std::string l : lines) {
        if (l.back() == '\x7F') l.pop_back();
        size_t b = l.find_first_not_of(' ');
        l = l.substr(b);
        EXPECT_NE((" " + text + " ").find(" " + l + " "), std::string::npos) << l;
        EXPECT_LE(prn.GetTextWidth(l), 8 * prn.nHorzRes() / kGridColumns);
    }
    // MEMOADJ puts the mark at each paragraph's end, before its CR LF.
    EXPECT_EQ(MEMOADJ("uno\r\ndue"), "uno\x7F\r\ndue\x7F");
}

TEST_F(PrinterTest, AJustifiedLineReachesTheRightEdgeButAParagraphsLastLineDoesNot) {
    TPrinter prn("Prova", true);
    prn.StartPage();
    PrintTxtOptions justify;
    justify.lJustify = true;
    PRINTTXT({"uno due tre"}, prn, justify);
    const int first = SETPROW();
    PRINTTXT({"uno due tre\x7F"}, prn, justify);
    const int second = SETPROW();
    prn.EndPage();
    QImage img = renderPage(prn, 0);
    // end is the right edge of the grid's text area: kGridColumns - printMargin() columns turned
    // into pixels.
    const int end = (kGridColumns - printMargin()) * prn.nHorzRes() / kGridColumns;
    // A line without the mark is justified, so ink reaches within 60 pixels of end; the same words
    // ending with \x7F form a paragraph's last line and leave the right half blank.
    EXPECT_GT(inkColumns(img, first, first + 60, end - 60, end + 2), 0);
    EXPECT_EQ(inkColumns(img, second, second + 60, end / 2, end + 2), 0);
}

TEST_F(PrinterTest, SavedPdfNamesGetTheirExtensionOnce) {
    struct Case {
        std::string typed, saved;
    } cases[] = {{"lista", "lista.pdf"},
                 {"lista.PDF", "lista.PDF"},
                 {"lista.Pdf", "lista.Pdf"},
                 {"lista.txt", "lista.txt.pdf"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        seam.files.push_back(file(c.typed).string());
        std::optional<std::string> name = askPdfFileName("Lista");
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, file(c.saved).string());
    }
    // The first request is a save dialog titled "Salva in", with a PDF filter and a default name
    // of Lista.pdf; askOverwrite is off because askPdfFileName asks the question itself, as the
    // next test shows.
    ASSERT_FALSE(seam.fileRequests.empty());
    const FileRequest& r = seam.fileRequests.front();
    EXPECT_EQ(r.title, "Salva in");
    EXPECT_EQ(r.filter, "File PDF (*.pdf)|*.pdf");
    EXPECT_TRUE(r.save);
    EXPECT_FALSE(r.askOverwrite) << "the dialog must not ask a second time";
    EXPECT_EQ(fs::path(r.defaultName).filename(), "Lista.pdf");
    EXPECT_TRUE(seam.messages().empty());
}

TEST_F(PrinterTest, AnExistingPdfIsReplacedOnlyAfterOneQuestion) {
    // The existing file makes the overwrite question come up. Cancel gives no name; typing "old"
    // becomes old.pdf, which also exists, and OK accepts it, so there are two questions in all.
    std::ofstream(file("old.pdf")) << "x";
    seam.files.push_back(file("old.pdf").string());
    seam.answers.push_back(button::kCancel);
    EXPECT_FALSE(askPdfFileName("Lista"));
    seam.files.push_back(file("old").string());
    seam.answers.push_back(button::kOk);
    EXPECT_EQ(askPdfFileName("Lista"), file("old.pdf").string());
    std::vector<std::string> questions = seam.messages();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0],
              "Il file " + file("old.pdf").string() + " gi\xE0 esiste. Lo sovrascrivo?");
    // A null answer from the prompt is a cancelled file dialog, and the result is no name.
    seam.files.push_back(std::nullopt);
    EXPECT_FALSE(askPdfFileName("Lista")) << "cancelled";
}

TEST_F(PrinterTest, APdfHasThePagesAsTextWithFontsEmbeddedOnceAndIsOpened) {
    auto pdfOf = [&](int pages, const std::string& name) {
        TPrinter prn("Lista", true);
        recordPages(prn, pages, "RIGA");
        EXPECT_TRUE(prn.SavePDF(file(name).string(), false, false));
        return file(name);
    };
    fs::path one = pdfOf(1, "one.pdf");
    fs::path thirty = pdfOf(30, "thirty.pdf");
    EXPECT_EQ(pdfPages(thirty), 30);
    std::vector<std::string> pages = pdfPageTexts(thirty);
    ASSERT_EQ(pages.size(), 30u);
    EXPECT_NE(pages[29].find("RIGA 30"), std::string::npos);
    EXPECT_NE(shell("pdffonts '" + thirty.string() + "'").find("yes"), std::string::npos)
        << "fonts embedded";
    // Thirty pages may add at most 3000 bytes each over a single page; that bound is what shows
    // fonts are not embedded again on each page.
    EXPECT_LT(fs::file_size(thirty), fs::file_size(one) + 29 * 3000)
        << "pages add their text, not a font copy each";
    // After saving, the last program started is xdg-open with the PDF as its only argument.
    ASSERT_FALSE(programs.calls.empty());
    EXPECT_EQ(programs.calls.back().program, "xdg-open");
    EXPECT_EQ(programs.calls.back().args, std::vector<std::string>{thirty.string()});
    EXPECT_NE(
        std::find(seam.waitTexts.begin(), seam.waitTexts.end(), "Generazione PDF in corso..."),
        seam.waitTexts.end());
}

// The PDF shows what the preview shows: every kind of drawing lands in the same place with the
// same colour on the page file replayed and on the PDF read back.
TEST_F(PrinterTest, APdfDrawsTheLinesBoxesFillsPicturesAndColouredTextOfThePreview) {
    const fs::path picture = file("green.png");
    QImage green(40, 40, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    ASSERT_TRUE(green.save(QString::fromStdString(picture.string())));
    TPrinter prn("Disegni", true);
    TFont f = TFont::New("Arial", 0, -200);
    const TPen thick{12, 0};
    prn.StartPage();
    // Printer calls take the row, then the column, while QRect takes x, then y: the line at row
    // 1000 from column 500 to 3000 is probed at x 1700, y 995..1004.
    prn.Line(1000, 500, 1000, 3000, &thick);
    prn.Box(1500, 500, 2500, 1500, &thick);
    prn.FillRect(1500, 2000, 2500, 3000, RGB(0, 0, 255));
    prn.SayImage(3000, 2000, picture.string(), 1000, 1000);
    prn.Say(3000, 500, "TESTO", &f, std::nullopt, RGB(0, 0, 0), kOpaque, say_align::kLeft,
            RGB(255, 255, 0));
    prn.Say(4500, 500, "ROSSO", &f, 1200, RGB(220, 0, 0));
    prn.EndPage();
    ASSERT_TRUE(prn.SavePDF(file("disegni.pdf").string(), true));

    auto dark = [](QRgb c) { return qGray(c) < 100; };
    auto white = [](QRgb c) { return qGray(c) > 230; };
    auto blue = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; };
    auto greenish = [](QRgb c) { return qGreen(c) > 150 && qRed(c) < 60 && qBlue(c) < 60; };
    auto yellow = [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80; };
    auto red = [](QRgb c) { return qRed(c) > 150 && qGreen(c) < 80 && qBlue(c) < 80; };
    struct Probe {
        const char* what;
        QRect area;  // page pixels; some pixel in it must match
        std::function<bool(QRgb)> match;
    };
    const Probe probes[] = {{"line", QRect(1700, 995, 100, 10), dark},
                            {"box edge", QRect(495, 1950, 10, 100), dark},
                            {"box inside", QRect(1000, 2000, 1, 1), white},
                            {"fill", QRect(2500, 2000, 1, 1), blue},
                            {"picture", QRect(2500, 3500, 1, 1), greenish},
                            {"text background", QRect(500, 3000, 60, 20), yellow},
                            {"coloured text", QRect(500, 4500, 800, 200), red}};

    const QImage preview = renderPage(prn, 0);
    // The PDF page at 150 dpi: the printable area starts at the page's margins.
    shell("pdftoppm -r 150 -png -singlefile '" + file("disegni.pdf").string() + "' '" +
          file("disegni").string() + "'");
    const QImage pdf(QString::fromStdString(file("disegni.png").string()));
    ASSERT_FALSE(pdf.isNull()) << "pdftoppm (poppler-utils) renders the PDF";
    // Turns page pixels into pixels of the 150 dpi image, after adding the printable area's
    // offsets, since the PDF image covers the whole sheet. At 600 dpi the scale is 0.25, so x 1700
    // with an offset of 100 lands at 450.
    const double scale = 150.0 / prn.nLogPixelX();
    auto anyIn = [](const QImage& img, const QRect& r, const std::function<bool(QRgb)>& m) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (img.valid(x, y) && m(img.pixel(x, y))) return true;
        return false;
    };
    for (const Probe& probe : probes) {
        EXPECT_TRUE(anyIn(preview, probe.area, probe.match)) << probe.what << " in the preview";
        // Each probe area keeps at least one pixel each way after scaling, so small probes are not
        // lost to rounding.
        const QRect onPdf(static_cast<int>((probe.area.left() + prn.nXOffset) * scale),
                          static_cast<int>((probe.area.top() + prn.nYOffset) * scale),
                          std::max(1, static_cast<int>(probe.area.width() * scale)),
                          std::max(1, static_cast<int>(probe.area.height() * scale)));
        EXPECT_TRUE(anyIn(pdf, onPdf, probe.match)) << probe.what << " in the PDF";
    }
}

// A report's rules are drawn with the default pen, one device pixel wide: in the PDF they must
// be that wide, not hairlines, whether the page starts with them or with a text, saved from the
// preview or printed straight to the PDF printer.
TEST_F(PrinterTest, APdfDrawsOnePixelRulesAsWideAsThePrinterDoes) {
    struct Case {
        const char* what;
        bool textFirst;
        bool straight;
    };
    const Case cases[] = {{"a page starting with a rule", false, false},
                          {"a rule after a text", true, false},
                          {"printed straight, starting with a rule", false, true},
                          {"printed straight, a rule after a text", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path pdf = file("righe.pdf");
        fs::remove(pdf);
        fs::remove(file("righe.png"));
        // Printing straight, the PDF printer asks where to write, and this queued answer names the
        // same file.
        if (c.straight) seam.files.push_back(pdf.string());
        // true records the pages for a preview and SavePDF writes them; false sends them straight
        // to the chosen printer, and End does that.
        TPrinter prn("Righe", !c.straight);
        ASSERT_TRUE(prn.isOpen());
        prn.StartPage();
        if (c.textFirst) prn.Say(300, 500, "TITOLO");
        prn.Line(1000, 500, 1000, 3000);
        prn.Box(1500, 500, 2500, 1500);
        prn.EndPage();
        const int dpi = prn.nLogPixelX();
        // pdftoppm renders at the printer's own dpi and crops at the offsets, so image pixels are
        // page pixels; 3100x2600 reaches past the line's end at column 3000 and the box's lower
        // edge at row 2500.
        const QRect area(prn.nXOffset, prn.nYOffset, 3100, 2600);
        if (c.straight)
            prn.End();
        else
            ASSERT_TRUE(prn.SavePDF(pdf.string(), true));
        // The page at the printer's resolution, as far as the box's lower edge.
        shell("pdftoppm -r " + std::to_string(dpi) + " -png -singlefile -x " +
              std::to_string(area.left()) + " -y " + std::to_string(area.top()) + " -W " +
              std::to_string(area.width()) + " -H " + std::to_string(area.height()) + " '" +
              pdf.string() + "' '" + file("righe").string() + "'");
        const QImage page(QString::fromStdString(file("righe.png").string()));
        ASSERT_FALSE(page.isNull()) << "pdftoppm (poppler-utils) renders the PDF";
        auto darkest = [&](const QRect& r) {
            int gray = 255;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (page.valid(x, y)) gray = std::min(gray, qGray(page.pixel(x, y)));
            return gray;
        };
        // Each probe crosses an expected edge by 6 pixels, for example y 997..1002 for the line at
        // row 1000; a gray under 100 in it shows the rule drawn dark there.
        EXPECT_LT(darkest(QRect(1700, 997, 1, 6)), 100) << "the line";
        EXPECT_LT(darkest(QRect(497, 2000, 6, 1)), 100) << "the box's left edge";
        EXPECT_LT(darkest(QRect(1000, 2497, 1, 6)), 100) << "the box's lower edge";
    }
}

TEST_F(PrinterTest, MailHandsThePdfOverAndDeletesItWhenTheHandOverFails) {
    struct Case {
        int answer;
        bool kept;
    } cases[] = {{0, true}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        programs.calls.clear();
        programs.runAnswer = c.answer;
        TPrinter prn("Lista clienti", true);
        recordPages(prn, 1);
        // The empty name with the last flag true writes "<title>.pdf" in the parent of the process
        // temp folder and runs xdg-email on it once. An answer of 0 keeps the file; 3, a failed
        // hand-over, deletes it.
        prn.SavePDF("", true, true);
        ASSERT_EQ(programs.calls.size(), 1u);
        const auto& call = programs.calls[0];
        EXPECT_EQ(call.program, "xdg-email");
        const fs::path pdf = fs::path(processTempFolder()).parent_path() / "Lista clienti.pdf";
        std::vector<std::string> expected = {"--subject", "Lista clienti", "--attach",
                                             pdf.string()};
        EXPECT_EQ(call.args, expected);
        EXPECT_EQ(fs::exists(pdf), c.kept);
    }
}

TEST_F(PrinterTest, AMailThatCouldNotStartSaysSoOnTheNextTry) {
    programs.runAnswer = 3;
    TMail mail("Oggetto", "", {{"Mario", "mario@example.com"}, {"Anna", "anna@example.com"}}, {},
               {{"/tmp/a.pdf", "a.pdf"}});
    // The first recipient becomes the plain address, placed last, and the others go to --cc. An
    // answer of 3 gives kCannotStart with no message; the next Activate does not run the program
    // again and shows the error instead.
    mail.Activate();
    EXPECT_EQ(mail.nRetCode, TMail::kCannotStart);
    EXPECT_TRUE(seam.messages().empty()) << "no message the first time";
    std::vector<std::string> expected = {"--subject",        "Oggetto",  "--cc",
                                         "anna@example.com", "--attach", "/tmp/a.pdf",
                                         "mario@example.com"};
    EXPECT_EQ(programs.calls.at(0).args, expected);
    mail.Activate();
    EXPECT_EQ(programs.calls.size(), 1u);
    EXPECT_EQ(seam.messages(), std::vector<std::string>{"Error initializing mail."});
}

}  // namespace
}  // namespace velt::test
