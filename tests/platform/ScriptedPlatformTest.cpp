// The scripted desktop fails a window test for what the test did not foresee, and for what it
// foresaw that never happened.
#include "platform/ScriptedPlatform.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

namespace {

// What a platform that the script ran through reports by the time it goes.
QStringList ReportsOf(const std::function<void(ScriptedPlatform&)>& script) {
    // Declared outside the inner block because the callback holds a reference to it and may still
    // append while the platform is being destroyed.
    QStringList reports;
    {
        // Leftover answers are reported only when the platform goes, so it must be destroyed
        // before the list is returned.
        ScriptedPlatform desktop;
        desktop.Unexpected = [&reports](const QString& what) { reports.append(what); };
        script(desktop);
    }
    return reports;
}

// Each case gets a fresh platform and its whole report list is compared, so an extra, missing or
// reordered report fails it.
TEST(ScriptedPlatform, ReportsWhatWasNotForeseenAndWhatForeseenNeverCame) {
    struct Case {
        const char* name;
        std::function<void(ScriptedPlatform&)> script;
        QStringList reports;
    };
    const Case cases[] = {
        {"every answer used, every box looked at",
         [](ScriptedPlatform& desktop) {
             desktop.YesNoAnswers = {true};
             desktop.PathAnswers = {"/m/list.m3u"};
             desktop.FilterAnswers = {QStringLiteral("PLS (*.pls)")};
             desktop.AskYesNo(nullptr, {}, QStringLiteral("Replace?"), false);
             QString filter;
             // This one call uses up both the path answer and the file type answer.
             desktop.ChooseFileToSave(nullptr, {}, "/m/", {}, {}, &filter);
             desktop.ShowError(nullptr, QStringLiteral("Cannot create file x"));
             // The result is dropped: asking for the calls is what counts as looking at the error
             // box.
             desktop.CallsOf("error");
         },
         {}},
        {"a question with no answer",
         [](ScriptedPlatform& desktop) {
             desktop.AskYesNo(nullptr, {}, QStringLiteral("Replace?"), false);
         },
         {QStringLiteral("a question nobody expected: Replace?")}},
        {"a message never looked at",
         [](ScriptedPlatform& desktop) {
             desktop.ShowMessage(nullptr, {}, QStringLiteral("Done"));
         },
         {QStringLiteral("an unexpected message box: Done")}},
        {"answers never used",
         [](ScriptedPlatform& desktop) {
             // Two answers left over make one report with the count 2, not two reports.
             desktop.YesNoAnswers = {true, false};
             // An empty optional is still a queued answer, so it counts as 1.
             desktop.PathAnswers = {std::nullopt};
             desktop.FilterAnswers = {QStringLiteral("PLS (*.pls)")};
         },
         {QStringLiteral("2 scripted answers to questions never asked"),
          QStringLiteral("1 scripted answers to file dialogs never opened"),
          QStringLiteral("1 scripted file types never picked")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportsOf(c.script), c.reports) << c.name;
}

}  // namespace
