// What holds for every window of the program: its texts can be read in a light and in a dark
// theme, every button and choice has an access key and no two of one window share one, in
// every shipped language, and every window fits the screen it opens on (the test runs on
// screens of several sizes and scales: see CMakeLists.txt).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <map>
#include <memory>

#include "about/UAbout.h"
#include "app/UPlayListMain.h"
#include "files/FileIo.h"
#include "files/TextLines.h"
#include "lang/USetting.h"
#include "playlist/UCreatePlayList.h"
#include "playlist/UPreviewPlayList.h"
#include "search/SelectDisky.h"
#include "search/USearchFile.h"
#include "support/AudioBytes.h"
#include "support/ProgramFolder.h"
#include "ui/ProgramState.h"
#include "ui/ThemeColours.h"

namespace {

// Qt's Fusion style in the dark colours a dark desktop gives it.
QPalette DarkFusionPalette() {
    QPalette dark;
    const QColor window(53, 53, 53);
    const QColor text(Qt::white);
    const QColor disabled(127, 127, 127);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, QColor(42, 42, 42));
    dark.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    dark.setColor(QPalette::ToolTipBase, window);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::red);
    dark.setColor(QPalette::Link, QColor(42, 130, 218));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    dark.setColor(QPalette::Dark, QColor(35, 35, 35));
    dark.setColor(QPalette::Shadow, QColor(20, 20, 20));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, disabled);
    return dark;
}

// The colour that a widget's background shows: its own where it paints it, else that of the
// nearest one behind it that does.
QColor BackgroundOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->autoFillBackground() || w->isWindow() || qobject_cast<const QTabBar*>(w))
            return w->palette().color(w->backgroundRole());
    return widget->palette().color(QPalette::Window);
}

// The letter after a single "&", lower case; nothing without one.
QChar AccessKey(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toLower();
        ++i;
    }
    return {};
}

// A window and its name, as the user meets it.
struct Shown {
    QString Name;
    QWidget* Window;
};

}  // namespace

class EveryWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<TFrmPlayListMain> main_;
    std::vector<std::unique_ptr<QWidget>> dialogs_;

    // A track list of a few wave files, and the main window with both of its children, every
    // dialog of theirs and the program's own dialogs open, in the language asked for.
    std::vector<Shown> OpenEveryWindow(const char* language) {
        folder_ = std::make_unique<ProgramFolder>(true);
        WriteBytes(folder_->SettingsFile(), std::string("[Main]\r\nLanguage=") + language + "\r\n");
        std::filesystem::create_directory(folder_->Path() + "music");
        std::vector<std::string> tracks;
        for (int i = 0; i < 4; ++i) {
            tracks.push_back(folder_->Path() + "music/" + std::to_string(i) + ".wav");
            WriteBytes(tracks.back(), PcmWave(1000, 1, 8, 5000));
        }
        SaveLinesToFile(folder_->TrackListFile(), tracks);
        folder_->Desktop.Drives = {
            {"/", 0, DriveInfo::Type::Fixed, std::string("system")},
            {"/media/stick", 0, DriveInfo::Type::Removable, std::string("STICK")}};
        main_ = std::make_unique<TFrmPlayListMain>(folder_->ExecutablePath());
        main_->show();
        main_->PlaceOnScreen();
        if (!QTest::qWaitForWindowExposed(main_.get()))
            qWarning("the main window was not shown");
        main_->btn_SearchFileClick();
        main_->btn_PlayListClick();
        std::vector<Shown> shown = {{QStringLiteral("search"), App().FrmSearchFile},
                                    {QStringLiteral("builder"), App().FrmCreatePlayList}};

        auto* builder = App().FrmCreatePlayList;
        builder->findChild<QPushButton*>(QStringLiteral("btn_Options"))->click();
        shown.push_back({QStringLiteral("options"),
                         builder->findChild<QDialog*>(QStringLiteral("FrmDrawOptions"))});
        shown.push_back({QStringLiteral("preview"), OpenPreview(*builder)});
        dialogs_.clear();
        dialogs_.push_back(std::make_unique<TFrmSelectDisky>(App().FrmSearchFile));
        shown.push_back({QStringLiteral("drives"), dialogs_.back().get()});
        dialogs_.push_back(std::make_unique<TFrmSetting>(main_.get()));
        shown.push_back({QStringLiteral("language"), dialogs_.back().get()});
        dialogs_.push_back(std::make_unique<TFrmAbout>(main_.get()));
        shown.push_back({QStringLiteral("about"), dialogs_.back().get()});
        for (const Shown& window : shown)
            window.Window->show();
        QApplication::processEvents();
        return shown;
    }

    // The look at the tracks of a build of 3 (the option is ticked for it and the player not).
    TFrmPreviewPlayList* OpenPreview(TFrmCreatePlayList& builder) {
        builder.findChild<QSpinBox*>(QStringLiteral("se_Random"))->setValue(3);
        builder.findChild<QCheckBox*>(QStringLiteral("cb_Play"))->setChecked(false);
        builder.findChild<QCheckBox*>(QStringLiteral("cb_PreviewList"))->click();
        folder_->Desktop.PathAnswers = {folder_->Path() + "out.m3u"};
        builder.btn_RandomClick();
        TFrmPreviewPlayList* preview = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (preview = builder.findChild<TFrmPreviewPlayList*>()) != nullptr; },
                20000))
            qFatal("the tracks' window did not open");
        return preview;
    }

    void CloseEveryWindow() {
        dialogs_.clear();
        main_.reset();
        folder_.reset();
    }

    // Each text of the window that the user reads, with the widget that shows it.
    static std::vector<std::pair<QWidget*, QString>> TextsOf(QWidget* window) {
        std::vector<std::pair<QWidget*, QString>> texts;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->window() != window->window() ||
                qobject_cast<QMdiSubWindow*>(widget))
                continue;
            if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty())
                texts.emplace_back(label, label->text());
            if (auto* button = qobject_cast<QAbstractButton*>(widget);
                button && !button->text().isEmpty() && button->text() != QLatin1String("..."))
                texts.emplace_back(button, button->text());
        }
        return texts;
    }

    static QStringList Unreadable(const std::vector<Shown>& shown) {
        QStringList problems;
        for (const Shown& window : shown) {
            for (const auto& [widget, text] : TextsOf(window.Window)) {
                if (!widget->isEnabled() || qobject_cast<QPushButton*>(widget) ||
                    qobject_cast<QToolButton*>(widget))
                    continue;  // buttons paint their own face; disabled text is meant to be dim
                const QColor fg = widget->palette().color(widget->foregroundRole());
                const QColor bg = BackgroundOf(widget);
                const double contrast = ContrastRatio(fg, bg);
                if (contrast < kReadableContrast)
                    problems << QStringLiteral("%1: \"%2\" %3 on %4 (%5)")
                                    .arg(window.Name, text, fg.name(), bg.name())
                                    .arg(contrast, 0, 'f', 1);
            }
        }
        return problems;
    }

private Q_SLOTS:
    void init() { QApplication::setPalette(QApplication::style()->standardPalette()); }
    void cleanup() {
        CloseEveryWindow();
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    // In the light theme and in a dark one, also when the theme changes with the windows open.
    void everyTextCanBeReadInALightAndADarkTheme() {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(QApplication::style()->standardPalette());
        std::vector<Shown> shown = OpenEveryWindow("english");
        QStringList problems = Unreadable(shown);
        QApplication::setPalette(DarkFusionPalette());
        QApplication::processEvents();
        problems << Unreadable(shown);
        CloseEveryWindow();
        shown = OpenEveryWindow("czech");  // opened in the dark theme
        problems << Unreadable(shown);
        // The panel of the builder is the theme's pane.
        QCOMPARE(App()
                     .FrmCreatePlayList->findChild<QWidget*>(QStringLiteral("pl_Random"))
                     ->palette()
                     .color(QPalette::Window),
                 DarkFusionPalette().color(QPalette::Base));
        if (!problems.isEmpty())
            QFAIL(qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Each language's access keys, from its language file: every button and choice has one,
    // and no two of one window (or of the search list's menu) share one.
    void accessKeysAreWholeAndApartInEveryLanguage() {
        QStringList problems;
        for (const char* language : {"czech", "english", "german"}) {
            std::vector<Shown> shown = OpenEveryWindow(language);
            // The build button's other text, and the menu of the search window's list.
            auto* play = App().FrmCreatePlayList->findChild<QCheckBox*>(QStringLiteral("cb_Play"));
            play->click();
            std::map<QString, std::vector<QString>> scopes;
            for (const Shown& window : shown) {
                for (const auto& [widget, text] : TextsOf(window.Window)) {
                    auto* label = qobject_cast<QLabel*>(widget);
                    if (label && !label->buddy())
                        continue;
                    const QChar key = AccessKey(text);
                    if (key.isNull()) {
                        problems << QStringLiteral("%1 %2: \"%3\" has no access key")
                                        .arg(QLatin1String(language), window.Name, text);
                        continue;
                    }
                    scopes[window.Name].push_back(QString(key) + QLatin1Char(' ') + text);
                }
                for (QTabBar* tabs : window.Window->findChildren<QTabBar*>())
                    for (int i = 0; i < tabs->count(); ++i)
                        scopes[window.Name].push_back(QString(AccessKey(tabs->tabText(i))) +
                                                      QLatin1Char(' ') + tabs->tabText(i));
            }
            for (QAction* action :
                 App().FrmSearchFile->findChild<QMenu*>(QStringLiteral("menu_ListFile"))->actions())
                if (!action->isSeparator())
                    scopes[QStringLiteral("list menu")].push_back(
                        QString(AccessKey(action->text())) + QLatin1Char(' ') + action->text());
            for (auto& [scope, keys] : scopes) {
                std::sort(keys.begin(), keys.end());
                for (size_t i = 1; i < keys.size(); ++i)
                    if (keys[i][0] == keys[i - 1][0])
                        problems << QStringLiteral("%1 %2: \"%3\" and \"%4\" share a key")
                                        .arg(QLatin1String(language), scope, keys[i - 1].mid(2),
                                             keys[i].mid(2));
            }
            CloseEveryWindow();
        }
        if (!problems.isEmpty())
            QFAIL(qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Every window lies on the screen whole; the main window can be made as small as the
    // screen, and a child larger than the area can be scrolled to its last control.
    void everyWindowFitsTheScreen() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        std::vector<Shown> shown = OpenEveryWindow("german");
        QStringList problems;
        auto onScreen = [&](const QString& name, QWidget* window) {
            if (!screen.contains(window->frameGeometry()))
                problems << QStringLiteral("%1 at %2,%3 %4x%5 is not within %6x%7")
                                .arg(name)
                                .arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())
                                .arg(screen.width())
                                .arg(screen.height());
        };
        onScreen(QStringLiteral("main"), main_.get());
        const QSize frame = main_->frameGeometry().size() - main_->size();
        if (main_->minimumWidth() + frame.width() > screen.width() ||
            main_->minimumHeight() + frame.height() > screen.height())
            problems << QStringLiteral("the main window cannot shrink to the screen: %1x%2")
                            .arg(main_->minimumWidth())
                            .arg(main_->minimumHeight());
        for (const Shown& window : shown)
            if (window.Window->isWindow())
                onScreen(window.Name, window.Window);
        main_->showMaximized();
        QTest::qWait(50);
        for (QMdiSubWindow* child : main_->MdiArea()->subWindowList()) {
            main_->MdiArea()->setActiveSubWindow(child);
            child->showMaximized();
            QApplication::processEvents();
            QScrollBar* scroll = main_->MdiArea()->verticalScrollBar();
            const int hidden = child->height() - main_->MdiArea()->viewport()->height();
            if (hidden > 0 && scroll->maximum() < hidden)
                problems << child->widget()->objectName() +
                                QStringLiteral(": %1 px cannot be reached").arg(hidden);
        }
        if (!problems.isEmpty())
            QFAIL(qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // On the usual screen the window a user opens first fits the main window's first size,
    // maximised and restored, without scroll bars.
    void theFirstWindowFitsTheFirstSize() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        if (screen.width() < 800 || screen.height() < 600)
            QSKIP("a small screen: the main window's first size does not fit on it");
        for (const char* language : {"czech", "english", "german"}) {
            for (int first = 0; first < 2; ++first) {
                ProgramFolder folder(true);
                WriteBytes(folder.SettingsFile(),
                           std::string("[Main]\r\nLanguage=") + language + "\r\n");
                TFrmPlayListMain window(folder.ExecutablePath());
                window.show();
                window.PlaceOnScreen();
                QVERIFY(QTest::qWaitForWindowExposed(&window));
                const QSize firstSize = window.size();
                const QSize area = window.MdiArea()->viewport()->size();
                if (first == 0)
                    window.btn_SearchFileClick();
                else
                    window.btn_PlayListClick();
                QApplication::processEvents();
                QMdiSubWindow* child = window.MdiArea()->subWindowList().front();
                QCOMPARE(window.size(), firstSize);  // it had no need to grow
                const QSize least = child->minimumSizeHint().expandedTo(child->minimumSize());
                QVERIFY2(least.width() <= area.width() && least.height() <= area.height(),
                         qPrintable(QStringLiteral("%1 %2: %3x%4 in %5x%6")
                                        .arg(QLatin1String(language), child->widget()->objectName())
                                        .arg(least.width())
                                        .arg(least.height())
                                        .arg(area.width())
                                        .arg(area.height())));
                QVERIFY(!window.MdiArea()->verticalScrollBar()->isVisible());
            }
        }
    }
};

QTEST_MAIN(EveryWindowTest)
#include "EveryWindowTest.moc"
