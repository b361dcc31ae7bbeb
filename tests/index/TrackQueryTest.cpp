// Queries as users write them, read and answered by the index.
#include <gtest/gtest.h>

#include "IndexFixture.h"
#include "index/TrackIndex.h"
#include "index/TrackQuery.h"

namespace {

TEST(TrackQuery, MistakesAreNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"colour:red", "unknown field colour"},     {"year:199x", "year takes a number"},
        {"year:2000..1990", "year takes a number"}, {"length:5:99", "length takes a length"},
        {"rating:..", "rating takes a number"},     {"kind:png", "kind takes a kind of file"},
        {"artist:", "a term without a value"},      {"album:\"Kind of", "a quote is not closed"},
    };
    for (const auto& [text, message] : cases) {
        try {
            ParseTrackQuery(text);
            ADD_FAILURE() << text;
        } catch (const QueryError& error) {
            EXPECT_NE(error.What.find(message), std::string::npos) << text << ": " << error.What;
        }
    }
    EXPECT_TRUE(ParseTrackQuery("   ").Empty());
}

class TrackQueryAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        FillFixtureIndex(
            dir_,
            {
                {"1.mp3", "Antonín Dvořák", "Symphony No. 9", "Classical", 1893, 5, 2'400'000},
                {"2.mp3", "Antonín Dvořák", "Slavonic Dances", "Classical", 1878, 0, 240'000},
                {"3.flac", "Miles Davis", "Kind of Blue", "Jazz", 1959, 4, 545'000},
                {"4.flac", "Diana Krall", "Christmas Songs", "Jazz; Christmas", 2005, 2, 200'000},
                {"5.mp3", "Nirvana", "Nevermind", "Grunge", 1991, 3, 301'000},
                {"Live/6.mp3", "Nirvana", "MTV Unplugged", "Grunge", 1994, 0, 250'000},
                {"7.mp3", "", "", "", 0, 1, 299'000},
            });
        index_ = std::make_unique<TrackIndex>(dir_ / kTrackIndexFileName);
    }
    int64_t Count(const char* query) { return index_->Count(ParseTrackQuery(query)); }

    TempDir dir_;
    std::unique_ptr<TrackIndex> index_;
};

TEST_F(TrackQueryAnswers, EveryFieldRangeNegationAndAlternative) {
    const std::pair<const char*, int64_t> cases[] = {
        {"", 7},
        {"artist:Dvořák", 2},
        {"artist:DVORAK", 2},  // case and diacritics as the collation ignores them
        {"artist:dvorak,davis", 3},
        {"genre:jazz", 2},
        {"genre:jazz -genre:christmas", 1},
        {"year:1990..1999", 2},
        {"year:..1900", 2},
        {"year:0", 1},  // no year
        {"rating:4..", 2},
        {"rating:..2", 2},  // rated, at most 2 stars
        {"rating:0", 2},    // not rated
        {"length:..5:00", 4},
        {"length:5:00..", 3},
        {"length:..0:04:10", 3},
        {"kind:flac", 2},
        {"kind:mp3", 5},  // an extension names its kind
        {"path:/live/", 1},
        {"album:\"kind of blue\"", 1},
        {"nirvana", 2},  // a term without a field looks everywhere
        {"unplugged", 1},
        {"-artist:nirvana -artist:dvorak", 3},
        {"artist:nirvana year:1990..1993", 1},
    };
    for (const auto& [query, count] : cases)
        EXPECT_EQ(Count(query), count) << query;
}

// Quotes, semicolons and SQL in a query are text to look for, never SQL.
TEST_F(TrackQueryAnswers, TextOfAQueryIsNeverSql) {
    for (const char* query : {"artist:x')_OR_1=1;--", "\"'; DROP TABLE tracks; --\"", "genre:\"%\"",
                              "title:_", "path:*"}) {
        EXPECT_EQ(Count(query), 0) << query;
    }
    EXPECT_EQ(Count(""), 7);
}

}  // namespace
