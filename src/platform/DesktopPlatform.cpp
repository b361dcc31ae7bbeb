#include "platform/DesktopPlatform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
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

std::optional<std::string> ToPath(const QString& chosen) {
    if (chosen.isEmpty())
        return std::nullopt;
    return QFile::encodeName(QDir::toNativeSeparators(chosen)).toStdString();
}

}  // namespace

bool DesktopPlatform::AskYesNo(QWidget* parent, const QString& caption, const QString& text,
                               bool noIsDefault) {
    return RunBox(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                  noIsDefault ? QMessageBox::No : QMessageBox::Yes) == QMessageBox::Yes;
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
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
}

bool DesktopPlatform::OpenUrl(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

std::optional<std::string> DesktopPlatform::ChooseFileToOpen(QWidget* parent,
                                                             const QString& caption,
                                                             const std::string& folder,
                                                             const QString& filter) {
    return ToPath(
        QFileDialog::getOpenFileName(parent, caption, QFile::decodeName(folder.c_str()), filter));
}

std::optional<std::string> DesktopPlatform::ChooseFileToSave(QWidget* parent,
                                                             const QString& caption,
                                                             const std::string& proposedPath,
                                                             const QString& filter,
                                                             const QString& defaultSuffix) {
    // The caller asks before it overwrites, so the dialog does not.
    QFileDialog dialog(parent, caption, QFile::decodeName(proposedPath.c_str()), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(QFile::decodeName(proposedPath.c_str()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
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
