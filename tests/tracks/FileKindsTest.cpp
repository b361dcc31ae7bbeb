#include <gtest/gtest.h>

#include <set>

#include "tracks/FileKinds.h"

namespace {

TEST(FileKinds, OneTableServesNamesExtensionsAndDefaults) {
    std::set<std::string> names;
    std::set<std::string_view> extensions;
    for (const FileKindInfo& info : FileKinds()) {
        EXPECT_EQ(&KindInfo(info.Kind), &info);
        EXPECT_EQ(KindNamed(info.Name), info.Kind);
        EXPECT_TRUE(names.insert(info.Name).second) << info.Name;
        for (std::string_view extension : info.Extensions) {
            if (extension.empty())
                continue;
            EXPECT_TRUE(extensions.insert(extension).second) << extension;
            EXPECT_EQ(KindOfFileName("a" + std::string(extension)), info.Kind);
        }
    }
    EXPECT_EQ(KindNamed("MP3"), SearchKind::Mpeg);
    EXPECT_EQ(KindNamed("Midi"), SearchKind::Mid);
    EXPECT_EQ(KindNamed("OPUS"), SearchKind::Opus);
    EXPECT_EQ(KindNamed("aac"), std::nullopt);
    EXPECT_EQ(SearchKinds::TickedAtFirst(), (SearchKinds{SearchKind::Mpeg, SearchKind::Wma}));
    EXPECT_EQ(KindMasksText(SearchKind::Mpeg), " (*.MP3 *.MP2 *.MP1)");
    EXPECT_EQ(KindMasksText(SearchKind::Cda), " (*.CDA)");
    EXPECT_EQ(KindMasksText(SearchKind::Ogg), " (*.OGG *.OGA)");
}

TEST(FileKinds, AFileBelongsToAKindByItsExtensionInAnyLetterCase) {
    const SearchKinds all = SearchKinds::All();
    for (const char* name : {"a.mp3", "B.MP2", "c.Mp1", "d.wav", "e.WMA", "f.mid", "Track01.CDA",
                             "x.y.mp3", ".mp3", "g.FLAC", "h.oga", "i.Opus", "j.m4a"})
        EXPECT_TRUE(all.Matches(name)) << name;
    for (const char* name :
         {"a.mp4", "a.aac", "a.m4b", "mp3", "a.mp3.txt", "a.mid.", "a.midi", "a.\xC3\xA9mp3", ""})
        EXPECT_FALSE(all.Matches(name)) << name;
    EXPECT_FALSE(SearchKinds{SearchKind::Wav}.Matches("a.mp3"));
    EXPECT_EQ(KindOfFileName("a.txt"), std::nullopt);
}

}  // namespace
