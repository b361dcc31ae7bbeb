// Drives the windows of an installed copy the way a user would, offscreen, and prints where
// its files went. Given the path of the installed program (e.g. /usr/bin/korvalen), it takes
// that program's file locations, chooses English in the language window (a setting), adds
// TRACK to the search window's list and saves it (the track list), and asks the play list
// builder for a play list, printing the proposed path. The caller checks the folders.
//   korvalen_installed_check PROGRAM TRACK
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

#include "app/UPlayListMain.h"
#include "lang/USetting.h"
#include "platform/ScriptedPlatform.h"
#include "playlist/UCreatePlayList.h"
#include "search/USearchFile.h"
#include "ui/ProgramState.h"

namespace {

void Print(const char* what, const std::string& value) {
    std::printf("%s=%s\n", what, value.c_str());
}

template <typename T>
T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(QLatin1String(name));
    if (!child)
        std::fprintf(stderr, "no control %s\n", name);
    return child;
}

void Click(QWidget* window, const char* button) {
    if (auto* control = Child<QAbstractButton>(window, button))
        QTest::mouseClick(control, Qt::LeftButton);
}

// Picks the language named name in the language window once it shows (it lets events through
// while it lists the files, before it is modal) and confirms it.
void ChooseLanguageWhenShown(const QString& name) {
    TFrmSetting* dialog = App().FrmSetting;
    if (!dialog || !dialog->isVisible()) {
        QTimer::singleShot(10, [name] { ChooseLanguageWhenShown(name); });
        return;
    }
    auto* box = Child<QComboBox>(dialog, "cb_Language");
    for (int i = 0; i < box->count(); ++i)
        std::printf("offered=%s\n", box->itemText(i).toUtf8().constData());
    box->setCurrentIndex(box->findText(name));
    Click(dialog, "btn_OK");
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvalen_installed_check PROGRAM TRACK\n");
        return 2;
    }
    QApplication application(argc, argv);
    ScriptedPlatform desktop;
    App().Desktop = &desktop;
    desktop.PathAnswers = {std::string(argv[2]), std::nullopt};

    TFrmPlayListMain window(argv[1]);
    window.show();
    Print("portable", App().Portable ? "yes" : "no");
    Print("languages", App().LanguageDir);

    // The language window is modal: it is operated once it runs.
    ChooseLanguageWhenShown(QStringLiteral("English"));
    Click(&window, "btn_Setting");
    Print("language", App().CurrentLanguage);

    Click(&window, "btn_SearchFile");
    if (TFrmSearchFile* search = App().FrmSearchFile) {
        search->pop_AddClick();
        search->btn_SaveClick();
    }
    Click(&window, "btn_PlayList");
    if (TFrmCreatePlayList* builder = App().FrmCreatePlayList)
        Click(builder, "btn_Random");
    for (const ScriptedPlatform::Call& call : desktop.CallsOf("chooseSave"))
        Print("proposed", QFile::encodeName(call.text).toStdString());

    Print("settings", App().SettingsFileName());
    Print("tracklist", App().TrackListFileName());
    for (const ScriptedPlatform::Call& call : desktop.CallsOf("error"))
        std::fprintf(stderr, "error shown: %s\n", call.text.toUtf8().constData());
    App().Desktop = nullptr;
    return desktop.CallsOf("error").empty() ? 0 : 1;
}
