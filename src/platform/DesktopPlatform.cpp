#include "platform/DesktopPlatform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include "files/FileIo.h"

namespace {

// Texts from language files are shown as they stand, never as rich text.
QMessageBox::StandardButton RunBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                   const QString& text, QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// A question with Yes and No needs one of them: Esc and the title bar's close button do
// nothing, as with the question boxes of the platform the program comes from.
class QuestionBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape)
            return event->accept();
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

std::optional<std::string> ToPath(const QString& chosen) {
    if (chosen.isEmpty())
        return std::nullopt;
    return QFile::encodeName(QDir::toNativeSeparators(chosen)).toStdString();
}

#if !defined(_WIN32) && !defined(__APPLE__)
// Whether the desktop names a program for a MIME type ("audio/x-mpegurl",
// "x-scheme-handler/https"). The opener starts detached and cannot tell us itself, so we ask
// the same registry it reads. Nothing known (no xdg-mime, no answer in time) counts as yes.
bool DesktopHasProgramFor(const QString& mimeType) {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit) {
        query.kill();
        query.waitForFinished(500);
        return true;
    }
    if (query.exitCode() != 0)
        return true;
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

// Web addresses have fallbacks besides the registered handler: $BROWSER and the system's
// browser alternatives.
bool DesktopHasBrowserFor(const QUrl& url) {
    if (!qEnvironmentVariableIsEmpty("BROWSER"))
        return true;
    for (const char* browser : {"x-www-browser", "www-browser", "sensible-browser"})
        if (!QStandardPaths::findExecutable(QLatin1String(browser)).isEmpty())
            return true;
    return DesktopHasProgramFor(QStringLiteral("x-scheme-handler/") + url.scheme().toLower());
}
#else
bool DesktopHasProgramFor(const QString&) {
    return true;  // the shell's open call reports a missing association itself
}
bool DesktopHasBrowserFor(const QUrl&) {
    return true;
}
#endif

// Qt's file dialog keeps its history (the folders visited, the last one, the side bar) in
// QtProject.conf in the user's configuration folder, through a QSettings of its own in the
// native format, which setDefaultFormat does not reach. The program keeps no file in the home
// folder, so Qt's settings of the user are read from and written to a place that cannot hold
// a file: the dialogs work as before and keep nothing. (On Windows the native format is the
// registry, which setPath does not move.)
void KeepQtSettingsNowhere() {
    static const QSettings::Format kNowhere = QSettings::registerFormat(
        QStringLiteral("korvalen-none"), [](QIODevice&, QSettings::SettingsMap&) { return true; },
        [](QIODevice&, const QSettings::SettingsMap&) { return false; });
    QSettings::setDefaultFormat(kNowhere);
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/korvalen"));
}

}  // namespace

DesktopPlatform::DesktopPlatform() {
    KeepQtSettingsNowhere();
}

bool DesktopPlatform::AskYesNo(QWidget* parent, const QString& caption, const QString& text,
                               bool noIsDefault) {
    QuestionBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(noIsDefault ? QMessageBox::No : QMessageBox::Yes);
    box.setWindowFlag(Qt::WindowCloseButtonHint, false);
    return box.exec() == QMessageBox::Yes;
}

void DesktopPlatform::ShowMessage(QWidget* parent, const QString& caption, const QString& text) {
    RunBox(parent, QMessageBox::NoIcon, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void DesktopPlatform::ShowError(QWidget* parent, const QString& text) {
    RunBox(parent, QMessageBox::Critical, QStringLiteral("Korvalen"), WithFinalStop(text),
           QMessageBox::Ok, QMessageBox::Ok);
}

void DesktopPlatform::Beep() {
    QApplication::beep();
}

bool DesktopPlatform::OpenFile(const std::string& path) {
    const QString file = QFile::decodeName(path.c_str());
    if (!DesktopHasProgramFor(QMimeDatabase().mimeTypeForFile(file).name()))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

bool DesktopPlatform::OpenUrl(const QString& url) {
    const QUrl address(url, QUrl::StrictMode);
    if (!DesktopHasBrowserFor(address))
        return false;
    return QDesktopServices::openUrl(address);
}

std::optional<std::string> DesktopPlatform::ChooseFileToOpen(QWidget* parent,
                                                             const QString& caption,
                                                             const std::string& folder,
                                                             const QString& filter) {
    return ToPath(
        QFileDialog::getOpenFileName(parent, caption, QFile::decodeName(folder.c_str()), filter));
}

std::optional<std::string> DesktopPlatform::ChooseFileToSave(
    QWidget* parent, const QString& caption, const std::string& proposedPath, const QString& filter,
    const QString& defaultSuffix, QString* selectedFilter) {
    // The caller asks before it overwrites, so the dialog does not.
    QFileDialog dialog(parent, caption, QFile::decodeName(proposedPath.c_str()), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(defaultSuffix);
    if (selectedFilter) {
        // A name typed without an extension gets the one of the type chosen ("(*.pls)").
        auto suffixOf = [&dialog, defaultSuffix](const QString& entry) {
            static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([^ ;)]+)"));
            QRegularExpressionMatch match = pattern.match(entry);
            dialog.setDefaultSuffix(match.hasMatch() ? match.captured(1) : defaultSuffix);
        };
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, suffixOf);
        if (!selectedFilter->isEmpty() &&
            filter.split(QStringLiteral(";;")).contains(*selectedFilter)) {
            dialog.selectNameFilter(*selectedFilter);
            suffixOf(*selectedFilter);
        }
    }
    dialog.selectFile(QFile::decodeName(proposedPath.c_str()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return ToPath(dialog.selectedFiles().constFirst());
}

std::optional<std::string> DesktopPlatform::ChooseFolder(QWidget* parent, const QString& caption,
                                                         const std::string& initialFolder) {
    QString start =
        DirectoryExists(initialFolder) ? QFile::decodeName(initialFolder.c_str()) : QString();
    return ToPath(QFileDialog::getExistingDirectory(parent, caption, start));
}

void DesktopPlatform::SetBusyCursor(bool busy) {
    if (busy) {
        if (busyDepth_++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busyDepth_ > 0 && --busyDepth_ == 0) {
        QApplication::restoreOverrideCursor();
    }
}

void DesktopPlatform::ProcessPendingEvents() {
    QApplication::processEvents();
}
