/*
 * Each test writes a small .lng file into a temporary folder, opens it as a LanguageFile and
 * compares what Text or Counted returns with the expected string. The tests cover fallback to
 * built-in texts, plural forms, line ends, special files, length limits and encodings. The last
 * one passes a loaded text on to PlainToolTipText, where markup gets escaped.
 */
#include "ui/LanguageFile.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>

#include "support/TempDir.h"
#include "ui/PlainText.h"

namespace {

// No test file holds this sentence, so getting it back proves that the fallback was taken.
const QString kDefault = QStringLiteral("Opravdu chcete ukončit programu?");

QString TextOf(const std::string& fileBytes, const char* key = "QueryClose") {
    TempDir dir;
    WriteBytes(dir / "lang_x.lng", fileBytes);
    return LanguageFile(dir / "lang_x.lng").Text("Global", key, kDefault);
}

TEST(LanguageFile, MissingFileSectionOrKeyGivesTheBuiltInText) {
    TempDir dir;
    EXPECT_EQ(LanguageFile(dir / "Language/lang_czech.lng").Text("Global", "QueryClose", kDefault),
              kDefault);
    EXPECT_EQ(TextOf("[Main]\nLanguageName=X\n"), kDefault);
    EXPECT_EQ(TextOf("[Global]\nOther=X\n"), kDefault);
}

// A counted text takes the language's form for the number: Czech 1 / 2-4 / other, English
// 1 / other; a file without the forms falls back to its own text, no file to the built-in
// Czech forms.
TEST(LanguageFile, CountedTextsTakeTheFormOfTheNumber) {
    // The order is other, one, few: 0 and 5 take the first, 1 the second, 2 to 4 the third.
    const LanguageFile::CountedDefaults czech{"%d skladeb", "%d skladba", "%d skladby"};
    const std::string english = "[Korvalen]\nTracks=%d tracks\nTracks_one=%d track\n";
    const std::string old = "[Korvalen]\nTracks=%d Titel (alt)\n";
    // 21 expects "skladeb" because the Czech rule goes by the whole number, not its last digit.
    struct {
        const std::string* file;  // null: no language file
        int64_t count;
        const char* expected;
    } const cases[] = {
        {nullptr, 0, "%d skladeb"},  {nullptr, 1, "%d skladba"},  {nullptr, 2, "%d skladby"},
        {nullptr, 4, "%d skladby"},  {nullptr, 5, "%d skladeb"},  {nullptr, 21, "%d skladeb"},
        {&english, 1, "%d track"},   {&english, 3, "%d tracks"},  {&english, 0, "%d tracks"},
        {&old, 1, "%d Titel (alt)"}, {&old, 3, "%d Titel (alt)"},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so that a null case cannot find the file of an earlier
        // one.
        TempDir dir;
        if (c.file)
            WriteBytes(dir / "lang_x.lng", *c.file);
        // The %d comes back unfilled; only the form is chosen here.
        EXPECT_EQ(LanguageFile(dir / "lang_x.lng").Counted("Korvalen", "Tracks", c.count, czech),
                  QString::fromUtf8(c.expected))
            << c.count;
    }
}

TEST(LanguageFile, EveryEditorsLineEndsEndALine) {
    // Saved by an older Mac editor (CR alone), and mixed.
    EXPECT_EQ(TextOf("[Main]\rLanguageName=X\r[Global]\rQueryClose=Konec?\r"),
              QStringLiteral("Konec?"));
    // The last line has no line end at all and must still count.
    EXPECT_EQ(TextOf("[Main]\nLanguageName=X\r\n[Global]\rQueryClose=Konec?"),
              QStringLiteral("Konec?"));
}

TEST(LanguageFile, AFifoOrADeviceReadsAsMissingAtOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs are POSIX only";
#else
    TempDir dir;
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The
    // assert matters: without the FIFO the default would come back anyway.
    ASSERT_EQ(mkfifo((dir / "lang_fifo.lng").c_str(), 0644), 0);
    // Reading this one to its end would never finish, and the link has to be followed to see that
    // it is a device.
    std::filesystem::create_symlink("/dev/zero", dir / "lang_zero.lng");
    for (const char* name : {"lang_fifo.lng", "lang_zero.lng"})
        EXPECT_EQ(LanguageFile(dir / name).Text("Global", "QueryClose", kDefault), kDefault)
            << name;
#endif
}

TEST(LanguageFile, EmptyValueStaysEmptyAndLongValuesAreCut) {
    EXPECT_EQ(TextOf("[Global]\nQueryClose=\n"), QString());
    EXPECT_EQ(TextOf("[Global]\nQueryClose=" + std::string(5000, 'q') + "\n"),
              QString(2047, QLatin1Char('q')));
    // The cut counts characters, not bytes.
    std::string longCzech;
    // "č" takes two bytes in UTF-8, so a cut at 2047 bytes would leave only 1023 whole letters.
    for (int i = 0; i < 3000; ++i)
        longCzech += "č";
    EXPECT_EQ(TextOf("[Global]\nQueryClose=" + longCzech + "\n"), QString(2047, QChar(0x010D)));
}

TEST(LanguageFile, DecodesUtf8WithOrWithoutBomAndOtherwiseWindows1250) {
    const QString expected = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy");
    EXPECT_EQ(TextOf("[Global]\nQueryClose=Příliš žluťoučký kůň úpěl ďábelské ódy\n"), expected);
    // A BOM left in place would hide the section header, and the default would come back.
    EXPECT_EQ(TextOf("\xEF\xBB\xBF[Global]\nQueryClose=Příliš žluťoučký kůň úpěl ďábelské ódy\n"),
              expected);
    // The same sentence in Windows-1250.
    EXPECT_EQ(
        TextOf("[Global]\nQueryClose=P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl "
               "\xEF\xE1\x62\x65lsk\xE9 \xF3\x64y\n"),
        expected);
}

TEST(LanguageFile, MarkupIsKeptAsTextAndShownAsText) {
    QString text = TextOf("[Global]\nQueryClose=<b>Quit</b> & go?\n");
    EXPECT_EQ(text, QStringLiteral("<b>Quit</b> & go?"));
    // A tooltip that looks like markup is escaped so that the tags show.
    EXPECT_TRUE(PlainToolTipText(text).contains(QStringLiteral("&lt;b&gt;Quit&lt;/b&gt;")));
    EXPECT_EQ(PlainToolTipText(QStringLiteral("Plain hint")), QStringLiteral("Plain hint"));
}

}  // namespace
