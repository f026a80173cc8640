/*
 * Puts the program's prompt interface on Qt. Message kinds become Qt icons and buttons, and the
 * button pressed is mapped back to a button code. A wait box is kept in wait_; its setters do
 * nothing while none is open, and opening a new one ends the old one first. File choice uses Qt's
 * own (non-native) file dialog, built from a filter string of "|"-separated parts. installQtPrompt
 * registers a single function-local instance through setPrompt; loadItalianTranslations installs
 * Qt's Italian texts at most once.
 */
#include "ui/qtprompt.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "ui/dialog_frame.h"
#include "ui/modal.h"
#include "ui/prompts.h"
#include "ui/qtext.h"
#include "ui/window.h"

namespace velt {

// The kind picks the icon, the buttons and the preselected button; an unknown kind returns 0 and
// shows nothing. kInfo keeps the single Ok button, and kinds that do not set an icon keep
// Question.
int QtPrompt::showMessage(int kind, const std::string& text, const std::string& caption) {
    QMessageBox::Icon icon = QMessageBox::Question;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
    switch (kind) {
        case msg::kInfo:
            icon = QMessageBox::Information;
            break;
        case msg::kOkCancel:
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case msg::kYesNoCancel:
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            defaultButton = QMessageBox::Yes;
            break;
        case msg::kYesNo:
            buttons = QMessageBox::Yes | QMessageBox::No;
            defaultButton = QMessageBox::Yes;
            break;
        case msg::kYesNoDefaultNo:
            buttons = QMessageBox::Yes | QMessageBox::No;
            defaultButton = QMessageBox::No;
            break;
        case msg::kStopOkCancel:
            icon = QMessageBox::Critical;
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        default:
            return 0;
    }
    QString body = qs(text);
    // Each CRLF becomes a single line break.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const ModalReturn giveBack;
    QMessageBox box(icon, qs(caption), body, buttons, activeOwner());
    box.setDefaultButton(defaultButton);
    keepDialogFrame(&box);
    // Plain text, so a '<' or '&' in the message is shown as written and not read as rich text.
    box.setTextFormat(Qt::PlainText);
    // Ok, Yes and No map to their codes; a Cancel press or any other way of closing the box
    // (Escape, for one) gives kCancel.
    switch (box.exec()) {
        case QMessageBox::Ok:
            return button::kOk;
        case QMessageBox::Yes:
            return button::kYes;
        case QMessageBox::No:
            return button::kNo;
        default:
            return button::kCancel;
    }
}

// Both arguments are ignored; this is the system beep only.
void QtPrompt::beep(int, int) {
    QApplication::beep();
}

void QtPrompt::openWaitBox(const WaitBoxSpec& spec) {
    // An open wait box is ended before it is replaced, so only one exists at a time.
    if (wait_) wait_->End();
    wait_ = TMsgBox::New(spec);
}

void QtPrompt::setWaitText(const std::string& text) {
    if (wait_) wait_->SetMsg(text);
}

void QtPrompt::setWaitProgress(int position) {
    if (wait_) wait_->SetPos(position);
}

void QtPrompt::setWaitPage(int page) {
    if (wait_) wait_->SetPage(page);
}

void QtPrompt::closeWaitBox() {
    // Closing when no box is open does nothing.
    if (!wait_) return;
    wait_->End();
    wait_.reset();
}

void QtPrompt::processEvents() {
    QApplication::processEvents();
}

// Turns "description|patterns|..." pairs into Qt name filters, with ';' between patterns becoming
// a space: "Testo|*.txt;*.csv" gives "Testo (*.txt *.csv)". A final part with no pattern after it
// is dropped.
QStringList qtFilters(const std::string& filter) {
    QStringList parts = qs(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        patterns.replace(';', ' ');
        // A description that already has a '(' and contains the first pattern is kept as it is, so
        // "Testo (*.txt)|*.txt" does not become "Testo (*.txt) (*.txt)".
        if (description.contains('(') && description.contains(patterns.section(' ', 0, 0)))
            out << description;
        else
            out << description + QStringLiteral(" (") + patterns + QStringLiteral(")");
    }
    return out;
}

std::optional<std::string> QtPrompt::chooseFile(const FileRequest& request) {
    const ModalReturn giveBack;
    QFileDialog dlg(activeOwner(), qs(request.title));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    keepDialogFrame(&dlg);
    dlg.setOption(QFileDialog::ReadOnly, false);
    dlg.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The system dialog replaces an existing file without a question unless the caller wants one.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !request.askOverwrite);
    QStringList filters = qtFilters(request.filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // filterIndex counts from 1 and is clamped to the list: with two filters, 0 selects the
        // first and 9 the second.
        int index = std::clamp(request.filterIndex, 1, static_cast<int>(filters.size()));
        dlg.selectNameFilter(filters[index - 1]);
    }
    if (!request.defaultName.empty()) {
        QFileInfo proposed(qs(request.defaultName));
        // A directory opens the dialog inside it. Otherwise the dialog moves to the file's folder,
        // only if that folder exists, and the file name is proposed.
        if (proposed.isDir()) {
            dlg.setDirectory(proposed.absoluteFilePath());
        } else {
            if (proposed.dir().exists()) dlg.setDirectory(proposed.dir());
            dlg.selectFile(proposed.fileName());
        }
    }
    // On cancel, or when nothing is selected, chosenFilter is left as it was.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    // 1-based; a name filter not found in the list gives -1 + 1 = 0.
    request.chosenFilter = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
    return fromQ(dlg.selectedFiles().first());
}

std::optional<std::string> QtPrompt::inputLine(const std::string& caption,
                                               const std::string& promptText,
                                               const std::string& value, const std::string& mask) {
    return runMsgGet(caption, promptText, value, mask);
}

// The static pointer makes every call after a successful one return true without loading again.
// Qt's own translations folder is tried first, then the fixed folder. On success the translator,
// parented to the application, is installed and the default locale becomes Italian (Italy). On
// failure it is deleted and false is returned, so a later call tries again.
bool loadItalianTranslations() {
    static QTranslator* translator = nullptr;
    if (translator) return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    QStringList folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                           QStringLiteral("/usr/share/qt6/translations")};
    for (const QString& folder : folders) {
        if (t->load(QStringLiteral("qtbase_it"), folder)) {
            QCoreApplication::installTranslator(t);
            translator = t;
            QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
            return true;
        }
    }
    delete t;
    return false;
}

// The same static instance is returned and passed to setPrompt on every call.
QtPrompt& installQtPrompt() {
    static QtPrompt seam;
    setPrompt(&seam);
    return seam;
}

}  // namespace velt
