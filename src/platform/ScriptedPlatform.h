#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Platform.h"

// The desktop for tests: every question is answered from a script filled in advance, and
// every call is recorded, so tests can assert what the user was asked and shown.
// What no test expected is reported through Unexpected (the test support fails the running
// test with it): a question or a picker with no scripted answer (it then gets No or Cancel),
// and, by the time the platform goes, an error box or a message the test never looked at
// (CallsOf "error" or "message") and a scripted answer that was never used.
class ScriptedPlatform : public Platform {
public:
    ScriptedPlatform() = default;
    ~ScriptedPlatform() override;
    ScriptedPlatform(const ScriptedPlatform&) = delete;
    ScriptedPlatform& operator=(const ScriptedPlatform&) = delete;

    std::function<void(const QString& what)> Unexpected;

    struct Call {
        std::string kind;  // "ask", "message", "error", "beep", "openFile", "openUrl",
                           // "chooseOpen", "chooseSave", "chooseFolder"
        QString caption;
        QString text;  // for pickers and openFile: the proposed path or folder
        bool noIsDefault = false;
        QString filter;             // for pickers
        QString selectedFilter;     // for the save picker: the filter entry it opened on
        mutable bool Seen = false;  // looked at through CallsOf
    };

    // Scripted answers, used first in first out.
    std::deque<bool> YesNoAnswers;
    std::deque<std::optional<std::string>> PathAnswers;  // for all three pickers
    // The filter entries the user picks in the save picker; without one the entry it opened
    // on stays chosen.
    std::deque<QString> FilterAnswers;
    bool OpenSucceeds = true;
    // The drives ListDrives gives, and what it does between two drives of a Listing (the
    // events a user could cause while the drives are probed).
    std::vector<DriveInfo> Drives;
    std::function<void()> WhileListingDrives;
    std::vector<DriveProbe> DriveProbes;  // every ListDrives call, in order

    std::vector<Call> Calls;
    int Unanswered = 0;
    int BusyDepth = 0;  // the hourglass is shown while this is above 0
    int MaxBusyDepth = 0;
    int PendingEventPasses = 0;

    // The calls of one kind, in order; they count as looked at.
    std::vector<Call> CallsOf(const std::string& kind) const;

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
    std::vector<DriveInfo> ListDrives(DriveProbe probe) override;

private:
    void Report(const QString& what) const;
    void Record(const char* kind, const QString& caption, const QString& text,
                bool noIsDefault = false, const QString& filter = {});
    std::optional<std::string> NextPath(const char* kind, const QString& caption,
                                        const std::string& proposed, const QString& filter);
};
