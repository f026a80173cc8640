/*
 * These tests cover the program's prompts (input boxes, the about box, message boxes, file dialogs
 * and wait boxes) and how they reach the user. ScriptedPrompt, installed with ScopedPrompt,
 * records what is shown and answers from a prepared list. QtPrompt opens real Qt dialogs, which
 * the tests operate through test::onNextModal callbacks that run once a modal widget appears. The
 * wait-box tests install a QtPrompt globally so that POPMSG reaches it, then uninstall it with
 * setPrompt(nullptr). The last tests check SYSWAIT's event processing and the conversion of file
 * filters into Qt's form.
 */
#include "ui/prompts.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "ui/dialog.h"
#include "ui/qtext.h"
#include "ui/qtprompt.h"
#include "ui/statics.h"
#include "ui/ui_test_support.h"
#include "util/messages.h"

using namespace velt;

namespace {
// Runs `script` on the next modal widget (message box, input box) once it shows.
QPushButton* buttonWithText(QWidget* w, const QString& text) {
    // Mnemonic ampersands are stripped before comparing. Returns the first matching button, or
    // nullptr.
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text().remove('&') == text) return b;
    return nullptr;
}
}  // namespace

TEST(InputBox, ThroughTheSeamStoresOnlyWhenConfirmed) {
    ScriptedPrompt p;
    ScopedPrompt use(p);
    // Answers are used in order. nullopt stands for a cancelled box.
    p.inputs = {std::string("NUOVO"), std::nullopt};
    std::string value = "VECCHIO";
    // A confirmed box returns true and overwrites value.
    EXPECT_TRUE(MSGGET("Titolo", "Nome:", value, "@!"));
    EXPECT_EQ(value, "NUOVO");
    // A cancelled box returns false and leaves value as it was.
    EXPECT_FALSE(MSGGET("Titolo", "Nome:", value));
    EXPECT_EQ(value, "NUOVO");
    ASSERT_EQ(p.shown.size(), 2u);
    EXPECT_EQ(p.shown[0].what, "input");
    EXPECT_EQ(p.shown[0].text, "Nome:");
    EXPECT_EQ(p.shown[0].caption, "Titolo");
}

TEST(InputBox, TheTemplateDialogEditsACopy) {
    struct Case {
        const char* keys;
        bool confirm;
        std::optional<std::string> result;
    } cases[] = {
        {"abc", true, std::string("ABC   ")},
        {"abc", false, std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<std::string> result;
        QString caption, promptText;
        QSize size;
        test::onNextModal([&](QWidget* box) {
            caption = box->windowTitle();
            size = box->size();
            for (auto* l : box->findChildren<QLabel*>())
                if (!l->text().isEmpty()) promptText = l->text();
            auto* edit = box->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            (void)QTest::qWaitForWindowActive(box, 2000);
            edit->setFocus();
            QApplication::processEvents();
            edit->selectAll();
            test::type(edit, c.keys);
            QTest::mouseClick(buttonWithText(box, c.confirm ? "Conferma" : "Annulla"),
                              Qt::LeftButton);
        });
        // The dialog works on a copy of the text. A cancel returns nullopt rather than a changed
        // value.
        result = runMsgGet("Ricerca", "Cognome:", "      ", "@!");
        EXPECT_EQ(result, c.result) << c.keys;
        EXPECT_EQ(caption, "Ricerca");
        EXPECT_EQ(promptText, "Cognome:");
        // 255 x 70 dialog units of "Segoe UI" 9, widened.
        DialogUnits u = DialogUnits::of(TFont::ofPoints("Segoe UI", 9).qFont());
        EXPECT_EQ(size.width(), widen(u.toPixelsX(255)));
        EXPECT_EQ(size.height(), u.toPixelsY(70));
    }
}

TEST(AboutBox, ShowsLogoTitleAndVersionWithoutTitleBar) {
    bool frameless = false, logo = false;
    QStringList texts;
    test::onNextModal([&](QWidget* box) {
        frameless = box->windowFlags().testFlag(Qt::FramelessWindowHint);
        for (auto* l : box->findChildren<QLabel*>()) {
            // The logo label is recognised by a pixmap at least 90 px wide.
            if (!l->pixmap().isNull() && l->pixmap().width() >= 90) logo = true;
            if (!l->text().isEmpty()) texts << l->text();
        }
        QTest::keyClick(box, Qt::Key_Escape);  // closes, nothing asked
    });
    INFOS("VELT - Gestione Solarium", "1.0", "2026");
    EXPECT_TRUE(frameless);
    EXPECT_TRUE(logo);
    EXPECT_TRUE(texts.contains("VELT - Gestione Solarium"));
    EXPECT_TRUE(texts.contains("Versione: 1.0"));
    EXPECT_TRUE(texts.contains("Zark Software"));
}

TEST(AboutBox, LogoIsARealPicture) {
    QPixmap logo = loadPicture("ZARK");
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(100, 100));
    QImage img = logo.toImage();
    // Not a blank square: many colours, dark ground and a light letter.
    QSet<QRgb> colours;
    // Every third pixel is sampled, and more than 20 distinct colours count as a real picture.
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
}

TEST(QtMessages, KindsHaveTheirButtonsDefaultsAndItalianTexts) {
    // The button texts are checked in Italian, so the translations must be loaded.
    ASSERT_TRUE(loadItalianTranslations());
    struct Case {
        int kind;
        QStringList buttons;
        QString defaultText;
        QString press;
        int result;
        QMessageBox::Icon icon;
    } cases[] = {
        {msg::kInfo, {"OK"}, "OK", "OK", button::kOk, QMessageBox::Information},
        {msg::kOkCancel,
         {"OK", "Annulla"},
         "OK",
         "Annulla",
         button::kCancel,
         QMessageBox::Question},
        {msg::kYesNoCancel,
         {"S\u00EC", "No", "Annulla"},
         "S\u00EC",
         "No",
         button::kNo,
         QMessageBox::Question},
        {msg::kYesNo, {"S\u00EC", "No"}, "S\u00EC", "S\u00EC", button::kYes, QMessageBox::Question},
        {msg::kYesNoDefaultNo, {"S\u00EC", "No"}, "No", "No", button::kNo, QMessageBox::Question},
        {msg::kStopOkCancel, {"OK", "Annulla"}, "OK", "OK", button::kOk, QMessageBox::Critical},
    };
    QtPrompt seam;
    for (const auto& c : cases) {
        QStringList seen;
        QString defaultText, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        test::onNextModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            for (auto* b : box->buttons()) seen << b->text().remove('&');
            if (box->defaultButton()) defaultText = box->defaultButton()->text().remove('&');
            text = box->text();
            icon = box->icon();
            // Pressing the case's button decides the answer that showMessage returns.
            buttonWithText(box, c.press)->click();
        });
        // The "\r\n" in the message reaches the box as "\n".
        int answer = seam.showMessage(c.kind, "uno\r\ndue", "Attenzione");
        EXPECT_EQ(answer, c.result) << c.kind;
        // Both lists are sorted, so only which buttons exist is compared, not their layout order.
        seen.sort();
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(seen, expected) << c.kind;
        EXPECT_EQ(defaultText, c.defaultText) << c.kind;
        EXPECT_EQ(text, "uno\ndue");
        EXPECT_EQ(icon, c.icon) << c.kind;
    }
}

// The save dialog takes an existing file without a question (the backup's archive name is the
// same all day); a caller that wants the question asks for it.
TEST(FileDialog, SaveAsksBeforeReplacingOnlyWhenTold) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("VELT.ZIP"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QtPrompt seam;
    for (bool ask : {false, true}) {
        FileRequest request;
        request.filter = "File ZIP (*.zip)|*.zip";
        request.title = "Salvataggio dati";
        request.defaultName = fromQ(existing);
        request.save = true;
        request.askOverwrite = ask;
        bool asked = false;
        // A question over the file dialog is noted and answered Yes.
        QTimer question;
        question.setInterval(10);
        QObject::connect(&question, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !box->button(QMessageBox::Yes)) return;
            asked = true;
            box->button(QMessageBox::Yes)->click();
        });
        test::onNextModal([&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            // Polling starts only once the file dialog is up. Accepting takes the preset existing
            // name, which is what triggers the overwrite question when askOverwrite is set.
            question.start();
            QMetaObject::invokeMethod(dlg, "accept");
        });
        std::optional<std::string> chosen = seam.chooseFile(request);
        // Stopped before the next case, so one pass's question cannot be counted in the next.
        question.stop();
        EXPECT_EQ(asked, ask);
        ASSERT_TRUE(chosen.has_value()) << ask;
        EXPECT_EQ(*chosen, fromQ(existing)) << ask;
    }
}

TEST(WaitBox, GeometryFollowsTheTextAndTheProgressRange) {
    QtPrompt& seam = installQtPrompt();
    QWidget owner;
    owner.show();
    owner.activateWindow();
    (void)QTest::qWaitForWindowActive(&owner, 2000);
    PopMsgOptions o;
    o.nLow = 0;
    o.nHigh = 10;
    // The semicolon splits the text into two lines.
    POPMSG(std::string("Attendere prego;Copia in corso..."), std::nullopt, o);
    TMsgBox* box = seam.waitBox();
    ASSERT_NE(box, nullptr);
    QFont font = TFont::New(GETSYSFONT(), 0, -15).qFont();
    QFontMetrics fm(font);
    // w is the wider line plus 5. The box is w + 110 wide and (3 + 5) line heights high.
    int w = std::max(fm.horizontalAdvance("Attendere prego"),
                     fm.horizontalAdvance("Copia in corso...")) +
            5;
    int lines = 3;  // two of text, one for the progress bar
    EXPECT_EQ(box->oDlg()->width(), w + 110);
    EXPECT_EQ(box->oDlg()->height(), (lines + 5) * fm.height());
    EXPECT_EQ(box->textLabel()->geometry(), QRect(65, 25, w + 20, lines * fm.height()));
    ASSERT_NE(box->oPrg(), nullptr);
    EXPECT_EQ(box->oPrg()->geometry(),
              QRect(15, box->oDlg()->height() - 73, box->oDlg()->width() - 45, 20));
    // The active window is disabled while the box is shown.
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_EQ(box->oDlg()->windowTitle(), "Attendere");

    // Neither Escape nor close() takes the box down; only POPMSG() does.
    QTest::keyClick(box->oDlg(), Qt::Key_Escape);  // does not close it
    box->oDlg()->close();
    EXPECT_TRUE(box->oDlg()->isVisible());

    o = {};
    o.nPos = 4;  // with a text: no text at all would close the box
    POPMSG(std::string("Attendere prego;Copia in corso..."), std::nullopt, o);
    EXPECT_EQ(box->oPrg()->value(), 4);
    o = {};
    // Without lUpdate, a new text does not replace the shown one.
    POPMSG(std::string("Altro testo"), std::nullopt, o);  // kept: no lUpdate
    EXPECT_EQ(box->textLabel()->text(), "Attendere prego\nCopia in corso...");
    o.lUpdate = true;
    // The byte \xF9 in the string is shown as "più" in the label. CURMSG returns the string as it
    // was passed.
    POPMSG(std::string("Un testo molto pi\xF9 lungo di prima"), std::nullopt, o);
    EXPECT_EQ(box->textLabel()->text(), QString::fromUtf8("Un testo molto più lungo di prima"));
    EXPECT_EQ(box->oDlg()->width(),
              fm.horizontalAdvance(QString::fromUtf8("Un testo molto più lungo di prima")) + 108);
    EXPECT_EQ(box->oPrg()->width(), box->oDlg()->width() - 45);
    EXPECT_EQ(CURMSG(), std::optional<std::string>("Un testo molto pi\xF9 lungo di prima"));

    // POPMSG() with no arguments closes the box, clears CURMSG and enables the owner again.
    POPMSG();
    EXPECT_EQ(seam.waitBox(), nullptr);
    EXPECT_EQ(CURMSG(), std::nullopt);
    EXPECT_TRUE(owner.isEnabled());
    setPrompt(nullptr);
}

// The window below is disabled while the box shows; the box's own text is not: it is drawn in
// the normal text colour, not in the disabled grey.
TEST(WaitBox, TextIsDrawnInTheNormalColourWhileItsOwnerIsDisabled) {
    QtPrompt& seam = installQtPrompt();
    QWidget owner;
    owner.show();
    owner.activateWindow();
    (void)QTest::qWaitForWindowActive(&owner, 2000);
    POPMSG(std::string("Compressione in corso..."));
    TMsgBox* box = seam.waitBox();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(owner.isEnabled());
    QLabel* text = box->textLabel();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isEnabled());
    QImage img(text->size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    text->render(&img);
    int darkest = 255;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) darkest = std::min(darkest, qGray(img.pixel(x, y)));
    const int normal = qGray(text->palette().color(QPalette::Active, QPalette::WindowText).rgb());
    // The darkest grey in the rendered text must come within 40 of the normal text colour. The
    // disabled grey would fail this.
    EXPECT_LE(darkest, normal + 40) << "the text is drawn lighter than the normal text colour";
    POPMSG();
    EXPECT_TRUE(owner.isEnabled());
}

TEST(WaitBox, EmptyTextCountsAsOneLineOfWidth100) {
    QtPrompt seam;
    WaitBoxSpec spec;
    spec.caption = "Attendere";
    seam.openWaitBox(spec);
    QFontMetrics fm(TFont::New(GETSYSFONT(), 0, -15).qFont());
    // An empty text counts as one line of width 100, so the box is 100 + 110 = 210 wide and (1 +
    // 5) line heights high.
    EXPECT_EQ(seam.waitBox()->oDlg()->width(), 210);
    EXPECT_EQ(seam.waitBox()->oDlg()->height(), 6 * fm.height());
    seam.closeWaitBox();
}

TEST(WaitBox, PrintFormCountsThePagesSent) {
    QtPrompt& seam = installQtPrompt();
    PopMsgOptions o;
    o.lPrint = true;
    // lPrint opens the page-counter form instead of a text box. The counter starts at "0" and no
    // button is visible.
    POPMSG(std::string(""), std::nullopt, o);
    TMsgBox* box = seam.waitBox();
    ASSERT_NE(box, nullptr);
    QWidget* dlg = box->oDlg();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Attendere");
    QLabel* counter = nullptr;
    bool cancelShown = false;
    for (auto* l : dlg->findChildren<QLabel*>())
        if (l->text() == "0") counter = l;
    for (auto* b : dlg->findChildren<QPushButton*>())
        if (b->isVisible()) cancelShown = true;
    ASSERT_NE(counter, nullptr);
    EXPECT_FALSE(cancelShown);
    const DialogTemplate& t = loadTemplate("PRINTDLG");
    DialogUnits u = DialogUnits::of(TFont::ofPoints(t.fontFace, t.fontSize).qFont());
    // The height comes from the PRINTDLG template's 65 dialog units, minus 33.
    EXPECT_EQ(dlg->height(), u.toPixelsY(65) - 33);
    o = {};
    o.lNextPage = true;
    // Each lNextPage call with no text adds one to the counter.
    for (const char* expected : {"1", "2", "3"}) {
        POPMSG(std::nullopt, std::nullopt, o);
        EXPECT_EQ(counter->text(), expected);
    }
    QTest::keyClick(dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
    POPMSG();
    EXPECT_EQ(seam.waitBox(), nullptr);
    setPrompt(nullptr);
}

TEST(WaitBox, ModalMessageClosesTheWaitBoxFirst) {
    QtPrompt& seam = installQtPrompt();
    POPMSG(std::string("Attendere..."), std::nullopt);
    ASSERT_NE(seam.waitBox(), nullptr);
    QString shown;
    test::onNextModal([&](QWidget* w) {
        shown = w->metaObject()->className();
        if (auto* ok = buttonWithText(w, "OK")) ok->click();
    });
    // Showing a kInfo message first closes the open wait box, then runs a QMessageBox.
    POPMSG(std::string("Fatto."), msg::kInfo);
    EXPECT_EQ(shown, "QMessageBox");
    EXPECT_EQ(seam.waitBox(), nullptr);
    setPrompt(nullptr);
}

TEST(SysWait, ProcessesEventsForTheTimeGiven) {
    bool fired = false;
    QTimer::singleShot(30, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    // The time is in seconds. Events are processed during the wait, so the 30 ms timer fires. The
    // 95 ms bound leaves room for timer slack.
    EXPECT_TRUE(SYSWAIT(0.1));
    EXPECT_TRUE(fired);
    EXPECT_GE(clock.elapsed(), 95);
}

TEST(FileFilters, PairsBecomeQtFilters) {
    // The filter string is read as description|pattern pairs. A description that already contains
    // its pattern is kept as it is; otherwise the pattern is added in parentheses. Semicolons in a
    // pattern become spaces, and an empty string gives no filters.
    EXPECT_EQ(qtFilters("Archivi zip (*.zip)|*.zip|Tutti i file|*.*"),
              QStringList({"Archivi zip (*.zip)", "Tutti i file (*.*)"}));
    EXPECT_EQ(qtFilters("Tabelle|*.dbf;*.dbt"), QStringList({"Tabelle (*.dbf *.dbt)"}));
    EXPECT_TRUE(qtFilters("").isEmpty());
}
