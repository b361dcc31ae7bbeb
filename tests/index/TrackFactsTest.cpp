// What the track index reads of real music files: tags of every kind, covers beside them,
// ratings as each player writes them.
#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>

#include <cstdlib>
#include <filesystem>

#include "index/TextFold.h"
#include "index/TrackFacts.h"
#include "support/TempDir.h"

namespace {

class TrackFactsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const std::string make =
            std::string(KORVALEN_INDEX_TEST_DIR) + "/make_tagged.sh '" + dir_->Path() + "'";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        // Ratings that the encoders cannot write, written as taggers write them: POPM in an
        // ID3v2.4 tag, rate in an MP4 file.
        std::filesystem::copy_file(*dir_ / "plain.mp3", *dir_ / "popm.mp3");
        {
            TagLib::MPEG::File mp3((*dir_ / "popm.mp3").c_str());
            TagLib::ID3v2::Tag* tag = mp3.ID3v2Tag(true);
            tag->setArtist(TagLib::String("Rated Artist", TagLib::String::UTF8));
            auto* popm = new TagLib::ID3v2::PopularimeterFrame;
            popm->setEmail("player@example.org");
            popm->setRating(196);
            tag->addFrame(popm);
            ASSERT_TRUE(
                mp3.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4));
        }
        std::filesystem::copy_file(*dir_ / "tagged.m4a", *dir_ / "rated.m4a");
        {
            TagLib::MP4::File mp4((*dir_ / "rated.m4a").c_str());
            mp4.tag()->setItem("rate", TagLib::StringList(TagLib::String("40")));
            ASSERT_TRUE(mp4.save());
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
};

TempDir* TrackFactsTest::dir_ = nullptr;

TEST_F(TrackFactsTest, EveryKindGivesItsTagsLengthRatingAndKind) {
    struct Case {
        const char* file;
        const char* artist;
        const char* title;
        const char* albumArtist;
        const char* album;
        const char* genre;
        int year, track, disc, rating;
        const char* kind;
    };
    const Case cases[] = {
        // ID3v2.3 from lame, with a cover, TPE2, TPOS and FMPS_Rating in a TXXX frame.
        {"v23.mp3", "Antonín Dvořák", "Largo", "Czech Philharmonic", "Symphony No. 9", "Classical",
         1893, 2, 1, 4, "mpeg"},
        {"v1.mp3", "Old Band", "Old Song", "", "Old Album", "Rock", 1979, 7, 0, 0, "mpeg"},
        {"popm.mp3", "Rated Artist", "", "", "", "", 0, 0, 0, 4, "mpeg"},  // POPM 196
        // Vorbis comments: FLAC with a picture and RATING 80, Ogg RATING 0.6, Opus FMPS 1.0.
        {"tagged.flac", "Miles Davis", "So What", "Miles Davis", "Kind of Blue", "Jazz", 1959, 1, 1,
         4, "flac"},
        {"tagged.ogg", "Ogg Artist", "Ogg Title", "", "Ogg Album", "Ambient", 2004, 5, 0, 3, "ogg"},
        {"tagged.opus", "Opus Artist", "Opus Title", "", "Opus Album", "Electronic", 2020, 9, 0, 5,
         "opus"},
        // MP4 atoms with a cover; then with rate 40.
        {"tagged.m4a", "MP4 Artist", "MP4 Title", "MP4 Band", "MP4 Album", "Pop", 2011, 3, 2, 0,
         "m4a"},
        {"rated.m4a", "MP4 Artist", "MP4 Title", "MP4 Band", "MP4 Album", "Pop", 2011, 3, 2, 2,
         "m4a"},
        // RIFF INFO.
        {"tagged.wav", "Wave Artist", "Wave Title", "", "Wave Album", "Folk", 1999, 4, 0, 0, "wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::optional<TrackFacts> facts = ReadTrackFacts(*dir_ / c.file);
        ASSERT_TRUE(facts);
        const TrackTags& tags = facts->Tags;
        EXPECT_EQ(tags.Artist, c.artist);
        EXPECT_EQ(tags.Title, c.title);
        EXPECT_EQ(tags.AlbumArtist, c.albumArtist);
        EXPECT_EQ(tags.Album, c.album);
        EXPECT_EQ(tags.Genre, c.genre);
        EXPECT_EQ(tags.Year, c.year);
        EXPECT_EQ(tags.Track, c.track);
        EXPECT_EQ(tags.Disc, c.disc);
        EXPECT_EQ(StarsOf(tags), c.rating);
        EXPECT_EQ(facts->Kind, c.kind);
        EXPECT_NEAR(double(facts->LengthMs), 1500, 60);
        EXPECT_EQ(facts->Stamp.Size, int64_t(std::filesystem::file_size(*dir_ / c.file)));
    }
    EXPECT_FALSE(ReadTrackFacts(*dir_ / "missing.mp3"));
    EXPECT_FALSE(ReadTrackFacts(dir_->Path()));
}

TEST(TextFold, IgnoresLetterCaseAndDiacritics) {
    const std::pair<const char*, const char*> cases[] = {
        {"Antonín Dvořák", "antonin dvorak"},
        {"ŽLUŤOUČKÝ KŮŇ", "zlutoucky kun"},
        {"Łódź", "lodz"},
        {"Øresund", "oresund"},
        {"Straße", "strasse"},
        {"Beyoncé", "beyonce"},
        {"ÀÉÎÕÜ", "aeiou"},
        {"plain ASCII", "plain ascii"},
        {"\xE8\xE9 Bytes", "\xE8\xE9 bytes"},  // not UTF-8: kept, ASCII in lower case
    };
    for (const auto& [text, folded] : cases)
        EXPECT_EQ(FoldForSearch(text), folded) << text;
}

}  // namespace
