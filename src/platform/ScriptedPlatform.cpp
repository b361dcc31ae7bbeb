#include "platform/ScriptedPlatform.h"

#include <QCoreApplication>
#include <QFile>

void ScriptedPlatform::Record(const char* kind, const QString& caption, const QString& text,
                              bool noIsDefault, const QString& filter) {
    Call call;
    call.kind = kind;
    call.caption = caption;
    call.text = text;
    call.noIsDefault = noIsDefault;
    call.filter = filter;
    Calls.push_back(call);
}

ScriptedPlatform::~ScriptedPlatform() {
    for (const Call& call : Calls)
        if ((call.kind == "error" || call.kind == "message") && !call.Seen)
            Report(QStringLiteral("an unexpected %1 box: %2")
                       .arg(QString::fromStdString(call.kind), call.text));
    // An answer the test scripted for a question that never came: what it meant to check
    // did not happen.
    if (!YesNoAnswers.empty())
        Report(QStringLiteral("%1 scripted answers to questions never asked")
                   .arg(YesNoAnswers.size()));
    if (!PathAnswers.empty())
        Report(QStringLiteral("%1 scripted answers to file dialogs never opened")
                   .arg(PathAnswers.size()));
    if (!FilterAnswers.empty())
        Report(QStringLiteral("%1 scripted file types never picked").arg(FilterAnswers.size()));
}

void ScriptedPlatform::Report(const QString& what) const {
    if (Unexpected)
        Unexpected(what);
}

std::vector<ScriptedPlatform::Call> ScriptedPlatform::CallsOf(const std::string& kind) const {
    std::vector<Call> found;
    for (const Call& call : Calls) {
        if (call.kind != kind)
            continue;
        call.Seen = true;
        found.push_back(call);
    }
    return found;
}

bool ScriptedPlatform::AskYesNo(QWidget*, const QString& caption, const QString& text,
                                bool noIsDefault) {
    Record("ask", caption, text, noIsDefault);
    if (YesNoAnswers.empty()) {
        ++Unanswered;
        Report(QStringLiteral("a question nobody expected: ") + text);
        return false;
    }
    bool answer = YesNoAnswers.front();
    YesNoAnswers.pop_front();
    return answer;
}

void ScriptedPlatform::ShowMessage(QWidget*, const QString& caption, const QString& text) {
    Record("message", caption, text);
}

void ScriptedPlatform::ShowError(QWidget*, const QString& text) {
    Record("error", QStringLiteral("Korvalen"), WithFinalStop(text));
}

void ScriptedPlatform::Beep() {
    Record("beep", {}, {});
}

bool ScriptedPlatform::OpenFile(const std::string& path) {
    Record("openFile", {}, QFile::decodeName(path.c_str()));
    return OpenSucceeds;
}

bool ScriptedPlatform::OpenUrl(const QString& url) {
    Record("openUrl", {}, url);
    return OpenSucceeds;
}

std::optional<std::string> ScriptedPlatform::NextPath(const char* kind, const QString& caption,
                                                      const std::string& proposed,
                                                      const QString& filter) {
    Record(kind, caption, QFile::decodeName(proposed.c_str()), false, filter);
    if (PathAnswers.empty()) {
        ++Unanswered;
        Report(QStringLiteral("a file dialog nobody expected: ") + QString::fromLatin1(kind));
        return std::nullopt;
    }
    std::optional<std::string> answer = PathAnswers.front();
    PathAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedPlatform::ChooseFileToOpen(QWidget*, const QString& caption,
                                                              const std::string& folder,
                                                              const QString& filter) {
    return NextPath("chooseOpen", caption, folder, filter);
}

std::optional<std::string> ScriptedPlatform::ChooseFileToSave(QWidget*, const QString& caption,
                                                              const std::string& proposedPath,
                                                              const QString& filter, const QString&,
                                                              QString* selectedFilter) {
    std::optional<std::string> path = NextPath("chooseSave", caption, proposedPath, filter);
    if (selectedFilter)
        Calls.back().selectedFilter = *selectedFilter;
    if (path && selectedFilter && !FilterAnswers.empty())
        *selectedFilter = FilterAnswers.front();
    if (path && !FilterAnswers.empty())
        FilterAnswers.pop_front();
    return path;
}

std::optional<std::string> ScriptedPlatform::ChooseFolder(QWidget*, const QString& caption,
                                                          const std::string& initialFolder) {
    return NextPath("chooseFolder", caption, initialFolder, {});
}

void ScriptedPlatform::SetBusyCursor(bool busy) {
    BusyDepth += busy ? 1 : -1;
    if (BusyDepth > MaxBusyDepth)
        MaxBusyDepth = BusyDepth;
}

void ScriptedPlatform::ProcessPendingEvents() {
    ++PendingEventPasses;
    QCoreApplication::processEvents();
}

std::vector<DriveInfo> ScriptedPlatform::ListDrives(DriveProbe probe) {
    DriveProbes.push_back(probe);
    if (probe == DriveProbe::Listing) {
        for (size_t i = 0; i < Drives.size(); ++i) {
            if (WhileListingDrives)
                WhileListingDrives();
            ProcessPendingEvents();
        }
    }
    return Drives;
}
