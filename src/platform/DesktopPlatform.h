#pragma once

#include "platform/Platform.h"

// The real desktop: Qt's message boxes, file dialogs and desktop services.
class DesktopPlatform : public Platform {
public:
    // Also keeps Qt's own settings (the file dialog's history) from being written anywhere.
    DesktopPlatform();

    bool AskYesNo(QWidget* parent, const QString& caption, const QString& text,
                  bool noIsDefault) override;
    void ShowMessage(QWidget* parent, const QString& caption, const QString& text) override;
    void ShowError(QWidget* parent, const QString& text) override;
    void Beep() override;
    bool OpenFile(const std::string& path) override;
    bool OpenUrl(const QString& url) override;
    std::optional<std::string> ChooseFileToOpen(QWidget* parent, const QString& caption,
                                                const std::string& folder,
                                                const QString& filter) override;
    std::optional<std::string> ChooseFileToSave(QWidget* parent, const QString& caption,
                                                const std::string& proposedPath,
                                                const QString& filter, const QString& defaultSuffix,
                                                QString* selectedFilter = nullptr) override;
    std::optional<std::string> ChooseFolder(QWidget* parent, const QString& caption,
                                            const std::string& initialFolder) override;
    void SetBusyCursor(bool busy) override;
    void ProcessPendingEvents() override;
    std::vector<DriveInfo> ListDrives(DriveProbe probe) override;  // in DesktopDrives.cpp

private:
    int busyDepth_ = 0;  // nested busy sections show one hourglass
};
