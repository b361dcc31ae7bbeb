// A confirmed language reaches the open play list builder and search window at once.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <map>
#include <set>

#include "app/UPlayListMain.h"
#include "lang/USetting.h"
#include "playlist/UCreatePlayList.h"
#include "search/USearchFile.h"
#include "support/ProgramFolder.h"
#include "ui/LanguageFile.h"
#include "ui/ProgramState.h"

namespace {

// One text a window shows: the object, what kind of text it is, the text.
struct Shown {
    const QObject* object;
    const char* kind;
    QString text;
};

std::vector<Shown> ShownTexts(QWidget* window) {
    std::vector<Shown> shown = {{window, "title", window->windowTitle()}};
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(widget))
            shown.push_back({widget, "text", label->text()});
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            shown.push_back({widget, "text", button->text()});
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            shown.push_back({widget, "text", box->title()});
        if (!widget->toolTip().isEmpty())
            shown.push_back({widget, "hint", widget->toolTip()});
    }
    for (QAction* action : window->findChildren<QAction*>())
        shown.push_back({action, "text", action->text()});
    return shown;
}

QString TextOf(const std::vector<Shown>& texts, const Shown& which) {
    for (const Shown& item : texts)
        if (item.object == which.object && qstrcmp(item.kind, which.kind) == 0)
            return item.text;
    return QStringLiteral("<gone>");
}

struct Lookup {
    std::string key;
    QString before;  // as the Czech file gives it
    QString after;   // as the chosen file gives it
};

}  // namespace

class LanguageChangeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openChildWindowsTakeTheNewTextsAtOnce_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("english") << QStringLiteral("english");
        QTest::newRow("german") << QStringLiteral("german");
    }

    void openChildWindowsTakeTheNewTextsAtOnce() {
        QFETCH(QString, language);
        ProgramFolder folder(true);
        WriteBytes(folder.TrackListFile(), "/music/a.mp3\r\n/music/b.mp3\r\n");
        TFrmPlayListMain main(folder.ExecutablePath());
        main.show();
        main.btn_PlayListClick();
        main.btn_SearchFileClick();
        QVERIFY(App().FrmCreatePlayList && App().FrmSearchFile);

        struct Child {
            QWidget* window;
            const char* section;
            const char* titleKey;
            std::set<QString> kept;  // texts that follow only at a later step
            int minimumChanged;      // texts that must change at least, the title included
            std::vector<Shown> before;
        };
        std::vector<Child> children = {
            {App().FrmCreatePlayList,
             "Korvalen",
             "FormCaption",
             {},  // the build button and the count strip follow at once too
             7,
             {}},
            {App().FrmSearchFile, "SearchForm", "FormCaption", {}, 15, {}},
        };
        for (Child& child : children)
            child.before = ShownTexts(child.window);

        TFrmSetting setting(&main);

        QObject::connect(&setting, &TFrmSetting::LanguageChosen, &main,

                         &TFrmPlayListMain::ApplyLanguageEverywhere);
        setting.show();
        auto it = std::find(setting.LanguageIds.begin(), setting.LanguageIds.end(),
                            language.toStdString());
        QVERIFY(it != setting.LanguageIds.end());
        setting.findChild<QComboBox*>(QStringLiteral("cb_Language"))
            ->setCurrentIndex(int(it - setting.LanguageIds.begin()));

        std::multimap<std::string, std::pair<std::string, QString>>
            read;  // section -> key, default
        LanguageFile::SetLookupObserver(
            [&](const char* section, const char* key, const QString& def) {
                read.emplace(section, std::make_pair(std::string(key), def));
            });
        setting.findChild<QPushButton*>(QStringLiteral("btn_OK"))->click();
        LanguageFile::SetLookupObserver({});
        QVERIFY(!setting.isVisible());

        const LanguageFile czechFile(folder.LanguageDir() + "lang_czech.lng");
        const LanguageFile newFile(folder.LanguageDir() + "lang_" + language.toStdString() +
                                   ".lng");
        for (const Child& child : children) {
            const QString section = QLatin1String(child.section);
            std::vector<Lookup> lookups;
            auto [first, last] = read.equal_range(child.section);
            for (auto entry = first; entry != last; ++entry) {
                const char* key = entry->second.first.c_str();
                lookups.push_back({key, czechFile.Text(child.section, key, entry->second.second),
                                   newFile.Text(child.section, key, entry->second.second)});
            }
            QVERIFY2(lookups.size() > 10, qPrintable(section));

            const QString title = newFile.Text(child.section, child.titleKey, QString());
            QCOMPARE(child.window->windowTitle(), title);
            QCOMPARE(qobject_cast<QMdiSubWindow*>(child.window->parentWidget())->windowTitle(),
                     title);

            // Every text that came from the Czech file now comes from the new one.
            const std::vector<Shown> after = ShownTexts(child.window);
            int translated = 0;
            QStringList stale;
            for (const Shown& was : child.before) {
                const Lookup* source = nullptr;
                for (const Lookup& lookup : lookups)
                    if (!lookup.before.isEmpty() && was.text.startsWith(lookup.before) &&
                        (!source || lookup.before.size() > source->before.size()))
                        source = &lookup;
                if (!source || source->before == source->after)
                    continue;
                if (child.kept.count(was.object->objectName()))
                    continue;
                ++translated;
                QString now = TextOf(after, was);
                // Two keys may share one Czech text; the new text may then come from either.
                bool fromANewText = false;
                for (const Lookup& lookup : lookups)
                    if (lookup.before == source->before && now.startsWith(lookup.after))
                        fromANewText = true;
                if (!fromANewText)
                    stale.append(QStringLiteral("%1 %2: \"%3\", expected \"%4\"")
                                     .arg(was.object->objectName(), QLatin1String(was.kind), now,
                                          source->after));
            }
            QVERIFY2(stale.isEmpty(),
                     qPrintable(section + QLatin1Char('\n') + stale.join(QLatin1Char('\n'))));
            QVERIFY2(translated >= child.minimumChanged, qPrintable(section));

            // The kept texts stay as they were.
            for (const Shown& was : child.before)
                if (child.kept.count(was.object->objectName()))
                    QCOMPARE(TextOf(after, was), was.text);
        }
    }
};

QTEST_MAIN(LanguageChangeTest)
#include "LanguageChangeTest.moc"
