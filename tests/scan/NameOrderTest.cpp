#include "scan/NameOrder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/Environment.h"

namespace {

// Names that a file manager with no language chosen puts in this order, each before the next.
const std::vector<std::string> kNamesWithoutLanguage = {
    "",
    " x",
    "!",
    "0",
    "00",
    "01",
    "1",
    "1a",
    "2",
    "9",
    "10",
    "099 ",
    "100",
    "18446744073709551615",  // past 64 bits the digits still count
    "18446744073709551616",
    "100000000000000000000",
    "_z",
    "a_",
    "ab",
    "Abc",
    "abc",
    "Album",
    "album",
    "Album 1",
    "album 2",
    "Album 10",
    "ALBUM 10 b",
    "album10",
    "b",
    "Track 079",
    "track 080",
    "track 191",
    "Z",
    "\x7F",
    "\x80",
    "\xC3\xA9t\xC3\xA9",
    "\xFF\xFE",
};

// As a file manager with a Czech locale shows them.
const std::vector<std::string> kNamesInCzech = {
    "02 intro",  // the same number as "2 intro": the bytes decide
    "2 intro",
    "10 intro",
    "abc",
    "Abc",
    "Cyril",
    "\xC4\x8C"
    "echy",  // Čechy: "č" is a letter after "c"
    "Eagles",
    "\xC4\x9A\xC5\xA1\xC4\x8D\xC5\x99\xC5\xBE\xC3\xBD\xC3\xA1\xC3\xAD\xC3\xA9 Folk",  // Ěščřžýáíé
    "Hudba",
    "Chinaski",  // "ch" is a letter after "h"
    "Iveta",
    "track 2",
    "Track 10",
    "\xC3\x9Arove\xC5\x88 1",  // Úroveň
    "\xC3\x9Arove\xC5\x88 2",
    "\xC3\x9Arove\xC5\x88 10",
    "Uz",
    "Various Artists",
    "Zed",
    "\xC5\xBDlut\xC3\xBD pes",  // Žlutý pes: "ž" is a letter after "z"
    "caf\xE9",                  // not UTF-8: after every name that is, by bytes
    "\xFF\xFE",
};

void ExpectInOrder(const NameOrder& order, const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
        for (size_t j = 0; j < names.size(); ++j) {
            const int expected = (i > j) - (i < j);
            EXPECT_EQ(order.Compare(names[i], names[j]), expected)
                << '"' << names[i] << "\" against \"" << names[j] << '"';
        }
    }
}

// Random names made of pieces that meet each rule (digits, letter case, accents, "ch", bytes
// that are no UTF-8): the order is antisymmetric, zero only for equal bytes, and transitive, so
// a sort by it is deterministic.
void ExpectTotalOrder(const NameOrder& order) {
    const std::vector<std::string> pieces = {
        "a", "A", "z", "Z",        "0",        "01",       "9",         " ",    "_",    ".",
        "c", "h", "H", "\xC4\x8D", "\xC4\x8C", "\xC3\xA9", "e\xCC\x81", "\x80", "\xFF", "\xC3"};
    std::mt19937 random(12);
    std::vector<std::string> names;
    for (int n = 0; n < 70; ++n) {
        std::string name;
        for (size_t length = random() % 5; length > 0; --length)
            name += pieces[random() % pieces.size()];
        names.push_back(name);
    }
    for (const std::string& a : names) {
        for (const std::string& b : names) {
            const int ab = order.Compare(a, b);
            ASSERT_EQ(ab, -order.Compare(b, a)) << a << " | " << b;
            ASSERT_EQ(ab == 0, a == b) << a << " | " << b;
            for (const std::string& c : names) {
                if (ab < 0 && order.Compare(b, c) < 0) {
                    ASSERT_LT(order.Compare(a, c), 0) << a << " | " << b << " | " << c;
                }
            }
        }
    }
}

TEST(NameOrder, WithoutALanguageNumbersGoByValueAndLettersWithoutCase) {
    for (const char* locale : {"", "C", "POSIX", "C.UTF-8", "C.utf8"}) {
        NameOrder order = NameOrder::ForLocale(locale);
        EXPECT_FALSE(order.UsesKeys()) << locale;
        ExpectInOrder(order, kNamesWithoutLanguage);
    }
    ExpectTotalOrder(NameOrder::ForLocale("C"));
}

TEST(NameOrder, CzechOrdersAsACzechFileManagerAndStaysTotal) {
    const NameOrder czech = NameOrder::ForLocale("cs_CZ.UTF-8");
    ASSERT_TRUE(czech.UsesKeys());
    ExpectInOrder(czech, kNamesInCzech);
    ExpectTotalOrder(czech);
    // A copy orders alike; an order of another language does not put "ch" after "h".
    const NameOrder copy = czech;
    ExpectInOrder(copy, kNamesInCzech);
    EXPECT_LT(NameOrder::ForLocale("en_GB.UTF-8").Compare("Chinaski", "Hudba"), 0);
    EXPECT_LT(NameOrder::ForLocale("de_DE@euro").Compare("\xC3\x84rger", "Bach"), 0);  // Ärger
}

// Quick keys order as the collation's own keys do, in languages with contractions of ASCII
// letters (Czech "ch", Hungarian "cs", "dzs", "ly", Welsh "dd", "ll", "ng"), with letters of
// their own (Turkish dotless I, Swedish, Lithuanian "y"), with upper case first (Danish), and
// for names they cannot key (digits beyond a number the collation takes whole, other bytes).
TEST(NameOrder, QuickKeysOrderAsTheCollationDoes) {
#ifdef _WIN32
    GTEST_SKIP() << "the order of the user is read from LC_ALL, LC_COLLATE and LANG on POSIX "
                    "systems; Windows has its own (windows_core_test)";
#endif
    const std::vector<std::string> pieces = {"a",
                                             "A",
                                             "b",
                                             "c",
                                             "C",
                                             "h",
                                             "H",
                                             "ch",
                                             "Ch",
                                             "cs",
                                             "dzs",
                                             "ly",
                                             "dd",
                                             "ll",
                                             "ng",
                                             "i",
                                             "I",
                                             "y",
                                             "Y",
                                             "z",
                                             "Z",
                                             "s",
                                             "ss",
                                             "0",
                                             "007",
                                             "1",
                                             "42",
                                             "123456789012345",
                                             std::string(260, '7'),
                                             " ",
                                             "_",
                                             "-",
                                             ".",
                                             "'",
                                             "(",
                                             "&",
                                             "!",
                                             "~",
                                             "\xC3\xA9"};
    std::mt19937 random(20);
    std::vector<std::string> names;
    for (int n = 0; n < 300; ++n) {
        std::string name;
        for (size_t length = 1 + random() % 5; length > 0; --length)
            name += pieces[random() % pieces.size()];
        names.push_back(name);
    }
    for (const char* locale : {"cs_CZ", "en_US", "de_DE", "hu_HU", "cy_GB", "tr_TR", "sv_SE",
                               "lt_LT", "da_DK", "ja_JP", "xx_YY"}) {
        const NameOrder quick = NameOrder::ForLocale(locale);
        NameOrder full = NameOrder::ForLocale(locale);
        full.DisableQuickKeys();
        size_t quickNames = 0;
        for (const std::string& name : names) {
            quickNames += quick.HasQuickKey(name);
            EXPECT_FALSE(full.HasQuickKey(name));
        }
        if (std::string(locale) == "cs_CZ" || std::string(locale) == "en_US") {
            EXPECT_GT(quickNames, names.size() / 3) << locale;
        }
        for (const std::string& a : names)
            for (const std::string& b : names)
                ASSERT_EQ(quick.Compare(a, b), full.Compare(a, b))
                    << locale << ": \"" << a << "\" against \"" << b << '"';
    }
}

TEST(NameOrder, TheUsersOrderIsThatOfLcAllThenLcCollateThenLang) {
#ifdef _WIN32
    GTEST_SKIP() << "the order of the user is read from LC_ALL, LC_COLLATE and LANG on POSIX "
                    "systems; Windows has its own (windows_core_test)";
#endif
    struct Case {
        const char* all;
        const char* collate;
        const char* lang;
        int chinaskiAgainstHudba;  // 0: no language
    } cases[] = {
        {nullptr, "cs_CZ.UTF-8", "en_US.UTF-8", 1},
        {"en_US.UTF-8", "cs_CZ.UTF-8", "cs_CZ.UTF-8", -1},
        {"", "", "cs_CZ.UTF-8", 1},
        {nullptr, nullptr, "de_DE.UTF-8", -1},
        {nullptr, "C.UTF-8", "cs_CZ.UTF-8", 0},
        {nullptr, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        environment.Set("LC_ALL", c.all);
        environment.Set("LC_COLLATE", c.collate);
        environment.Set("LANG", c.lang);
        const NameOrder order = NameOrder::ForUser();
        EXPECT_EQ(order.UsesKeys(), c.chinaskiAgainstHudba != 0) << c.collate;
        if (order.UsesKeys()) {
            EXPECT_EQ(order.Compare("Chinaski", "Hudba"), c.chinaskiAgainstHudba) << c.collate;
        }
    }
}

}  // namespace
