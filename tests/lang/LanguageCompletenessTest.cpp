// Every text a window reads must be in every shipped language file, and the Czech file must
// give each window text exactly as the program has it built in.
#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <map>
#include <set>

#include "about/UAbout.h"
#include "app/UPlayListMain.h"
#include "files/IniFile.h"
#include "lang/USetting.h"
#include "search/SelectDisky.h"
#include "support/ProgramFolder.h"
#include "ui/ErrorTexts.h"
#include "ui/LanguageFile.h"
#include "ui/ProgramState.h"

namespace {

using Key = std::pair<std::string, std::string>;  // section, key

// The placeholders of a format template, in order ("%d", "%s", "%1", ...).
QStringList Placeholders(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("%(%|\\d+|[a-zA-Z])"));
    QStringList found;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(text))
        if (match.captured(1) != QLatin1String("%"))
            found.append(match.captured(0));
    return found;
}

// Every (section, key) that any window reads, with its built-in default.
std::map<Key, QString> CollectLookups(QStringList& conflicts) {
    std::map<Key, QString> lookups;
    LanguageFile::SetLookupObserver([&](const char* section, const char* key, const QString& def) {
        auto [it, added] = lookups.emplace(Key(section, key), def);
        if (!added && it->second != def)
            conflicts.append(QStringLiteral("%1/%2 is read with two defaults")
                                 .arg(QLatin1String(section), QLatin1String(key)));
    });
    {
        ProgramFolder folder(true);
        TFrmPlayListMain main(folder.ExecutablePath());
        main.btn_PlayListClick();
        main.btn_SearchFileClick();
        TFrmSelectDisky drives(&main);
        TFrmAbout about(&main);
        TFrmSetting setting(&main);
        QObject::connect(&setting, &TFrmSetting::LanguageChosen, &main,
                         &TFrmPlayListMain::ApplyLanguageEverywhere);
        // The file errors are read only when one is shown.
        const LanguageFile lang;
        for (const ErrorTextInfo& error : ErrorTexts())
            lang.Text(kErrorSection, error.Key, QString::fromUtf8(error.Czech));
    }
    LanguageFile::SetLookupObserver({});
    // The language list reads the identifier through the settings access, unobserved.
    lookups.emplace(Key("Main", "LanquageFile"), QString());
    return lookups;
}

}  // namespace

class LanguageCompletenessTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyShippedFileHoldsEveryTextTheWindowsRead() {
        QStringList problems;
        const std::map<Key, QString> lookups = CollectLookups(problems);
        // Each window that reads texts has its own section.
        for (const char* section : {"Global", "SettingForm", "SearchForm", "DriveForm", "Korvalen",
                                    "AboutProgram", "Main", kErrorSection}) {
            bool read = std::any_of(lookups.begin(), lookups.end(), [&](const auto& entry) {
                return entry.first.first == section;
            });
            if (!read)
                problems.append(
                    QStringLiteral("no window reads section %1").arg(QLatin1String(section)));
        }

        QDir dir(QStringLiteral(KORVALEN_LANGUAGE_SOURCE_DIR));
        const QStringList files = dir.entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name);
        QVERIFY(files.contains(QStringLiteral("lang_czech.lng")));
        QVERIFY(files.contains(QStringLiteral("lang_english.lng")));
        QVERIFY(files.size() >= 3);

        for (const QString& name : files) {
            const std::string bytes = ReadBytes(dir.filePath(name).toStdString());
            if (QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toUtf8().toStdString() !=
                bytes)
                problems.append(name + QStringLiteral(": not UTF-8"));
            const std::string id = name.mid(5, name.size() - 9).toStdString();
            const LanguageFile file(dir.filePath(name).toStdString());
            const bool czech = name == QLatin1String("lang_czech.lng");
            for (const auto& [key, def] : lookups) {
                const QString where = QStringLiteral("%1 [%2] %3")
                                          .arg(name, QString::fromStdString(key.first),
                                               QString::fromStdString(key.second));
                if (!FindIniValue(bytes, key.first, key.second)) {
                    problems.append(where + QStringLiteral(": missing"));
                    continue;
                }
                const QString value = file.Text(key.first.c_str(), key.second.c_str(), QString());
                if (key.first == "Main") {
                    if (key.second == "LanquageFile" && value.toStdString() != id)
                        problems.append(where + QStringLiteral(": does not name this file"));
                    if (key.second == "LanguageName" && value.isEmpty())
                        problems.append(where + QStringLiteral(": empty"));
                    continue;
                }
                if (Placeholders(value) != Placeholders(def))
                    problems.append(where +
                                    QStringLiteral(": placeholders differ from \"%1\"").arg(def));
                if (czech && value != def)
                    problems.append(where +
                                    QStringLiteral(": \"%1\", built in \"%2\"").arg(value, def));
            }
        }
        if (!problems.isEmpty())
            QFAIL(qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(LanguageCompletenessTest)
#include "LanguageCompletenessTest.moc"
