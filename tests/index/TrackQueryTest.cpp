// Queries as users write them, read and answered by the index.
#include <gtest/gtest.h>

#include <tuple>

#include "IndexFixture.h"
#include "index/SearchTexts.h"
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
    // As many values as a query may hold still make SQL that the index runs.
    std::string most = "year:1..";
    for (size_t i = 1; i < kMaxQueryValues; ++i)
        most += i % 2 ? " -genre:x" : ",1..";
    TempDir dir;
    EXPECT_EQ(TrackIndex(dir / kTrackIndexFileName).Count(ParseTrackQuery(most)), 0);
    EXPECT_THROW(ParseTrackQuery(most + " a"), QueryError);
}

// The path and the tags are searched as one value, yet a text is found within one of them only,
// also where it holds the byte that ends each.
TEST(SearchTexts, ATextIsFoundWithinOnePart) {
    const std::string packed = PackSearchTexts({"/music/a\xff.mp3", "nirvana", "", "in utero"});
    const std::tuple<const char*, bool, bool> cases[] = {
        {"a\xff.mp3", true, true},    {"nirvana", false, true},
        {"in utero", false, true},    {"vana", false, true},
        {"mp3\xffnir", false, false}, {"nirvana\xff", false, false},
        {"\xff\xffin", false, false}, {"", true, true},
        {"music", true, true},
    };
    for (const auto& [text, inPath, anywhere] : cases) {
        EXPECT_EQ(SearchTextsContain(packed, text, true), inPath) << text;
        EXPECT_EQ(SearchTextsContain(packed, text, false), anywhere) << text;
    }
    // Values that the index did not write hold nothing, or no more than their bytes.
    for (std::string_view damaged :
         {std::string_view(), std::string_view("\x05\x01"), std::string_view("\x01\x09nirvana\xff"),
          std::string_view("\xff\xff\xff\xff\xff\xff")})
        EXPECT_FALSE(SearchTextsContain(damaged, "nirvana", true)) << damaged;
    const std::vector<TextTerm> terms = {{false, true, {"music"}}, {true, false, {"x", "utero"}}};
    EXPECT_EQ(UnpackTextTerms(PackTextTerms(terms)), terms);
    EXPECT_FALSE(SearchTextsMatch(packed, terms));
    EXPECT_FALSE(UnpackTextTerms(PackTextTerms(terms) + "x"));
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
        {"dvorak,davis", 3},
        {"-nirvana", 5},
        {"nirvana -path:live", 1},
        {"genre:grunge unplugged", 1},
        {"-genre:grunge nirvana", 0},
        {"path:mp3 -path:live symphony,nevermind", 2},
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
