// Helpers of the checks run on a private X server with openbox: the keyboard and the mouse are
// the X server's own (xdotool, started beside the program so that its event loop runs on as it
// does under an operator's hands), the window manager's view is read with xprop, and a watchdog
// closes what a failed script left open, so that a failure never hangs the test program.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "ui/qtprompt.h"
#include "ui/ui_test_support.h"
#include "ui/window.h"

namespace velt::test {

// Processes events until `done` answers true or `ms` pass; answers `done()`.
inline bool waitUntil(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(10);
    }
    return done();
}

// The output of a command (xprop, xdotool), once it has ended.
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// Starts an xdotool command and returns at once: the program handles the input while it comes.
inline void xdotool(const std::string& arguments) {
    run("xdotool " + arguments + " >/dev/null 2>&1 &");
}

inline std::string windowId(QWidget* w) {
    return std::to_string(static_cast<unsigned long>(w->window()->winId()));
}

// True when the window manager names the window of `w` as the active one.
inline bool activeForTheWindowManager(QWidget* w) {
    const std::string hex = QString::number(w->window()->winId(), 16).toStdString();
    const std::string active = run("xprop -root _NET_ACTIVE_WINDOW");
    const auto at = active.find("0x");
    return at != std::string::npos && active.compare(at + 2, std::string::npos, hex + "\n") == 0;
}

// True when the X server sends the keyboard to the window of `w`.
inline bool keyboardOn(QWidget* w) {
    return run("xdotool getwindowfocus 2>/dev/null") == windowId(w) + "\n";
}

// The X server's pointer moves to the centre of `w` and clicks, as the operator's mouse would.
inline void clickWithTheMouse(QWidget* w) {
    const QPoint at = w->mapToGlobal(w->rect().center());
    xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
}

// The keys xdotool presses for a button's mnemonic ("alt+s" for "&Sì").
inline std::string mnemonicKeys(QAbstractButton* b) {
    const QString text = b->text();
    const auto amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0 || amp + 1 >= text.size()) return {};
    return "alt+" + text.mid(amp + 1, 1).toLower().toStdString();
}

// An operator reads a window for a moment before answering it.
constexpr int kReactionMs = 100;

// Runs `script` on the next message box once it is on the screen and active.
inline void onNextMessageBox(std::function<void(QMessageBox*)> script) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, script, tries] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        const bool shown = box && box->isVisible();
        if (!shown && ++*tries < 500) return;
        timer->stop();
        timer->deleteLater();
        if (!shown) {
            ADD_FAILURE() << "no message box came";
            return;
        }
        EXPECT_TRUE(QTest::qWaitForWindowActive(box, 3000)) << "the message box is not active";
        EXPECT_TRUE(waitUntil([box] { return keyboardOn(box); })) << "the keyboard is elsewhere";
        QTest::qWait(kReactionMs);
        script(box);
    });
    timer->start();
}

// Past `ms`, fails the test once and closes the modal windows left open, the top one first (a
// question answered "yes", so a changed form closes too), until it is destroyed: a script that
// stopped on a failed check never leaves a modal loop running.
class Watchdog {
  public:
    explicit Watchdog(int ms) : timer_(new QTimer) {
        auto barked = std::make_shared<bool>(false);
        QObject::connect(timer_.get(), &QTimer::timeout, [this, barked] {
            timer_->setInterval(200);
            QWidget* top = QApplication::activeModalWidget();
            if (!top) return;
            if (!*barked) {
                const std::string shot = "/tmp/velt-watchdog-" + std::to_string(getpid()) + ".png";
                QApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(shot));
                ADD_FAILURE()
                    << "a modal window was still open; closed by the watchdog; the screen "
                       "was saved in "
                    << shot;
            }
            *barked = true;
            if (auto* box = qobject_cast<QMessageBox*>(top)) {
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    yes->click();
                else
                    box->reject();
            } else if (auto* dlg = qobject_cast<QDialog*>(top)) {
                dlg->reject();
            }
        });
        timer_->start(ms);
    }

  private:
    std::unique_ptr<QTimer> timer_;
};

// The program's main window with a field that has the focus.
struct MainWindow {
    std::unique_ptr<TWindow> window;
    QLineEdit* field = nullptr;

    MainWindow() {
        app();
        installQtPrompt();
        TWindow::Spec spec;
        spec.cTitle = "VELT";
        spec.nTop = 20, spec.nLeft = 20, spec.nBottom = 620, spec.nRight = 820;
        window = TWindow::New(spec);
        field = new QLineEdit(window->clientWidget());
        field->setGeometry(10, 10, 200, 24);
        window->hWnd->show();
        window->hWnd->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window->hWnd.data(), 5000));
        field->setFocus();
    }
    ~MainWindow() { window->hWnd->close(); }
    bool activeWithTheFocusBack() const {
        return QApplication::activeWindow() == window->hWnd.data() &&
               QApplication::focusWidget() == field;
    }
};

}  // namespace velt::test
