/*
 * Runs IsWebAddress over a table of texts and compares each answer with the expected one, so that
 * a new rule needs just a new row.
 */
#include "platform/WebAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(WebAddress, OnlyHttpAndHttpsAddressesAreHandedOn) {
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"http://korvalen.example.org", true},
        {"https://korvalen.example.org/de/", true},
        {"HTTPS://KORVALEN.EXAMPLE.ORG", true},
        {"hTtP://example.org/a?b=c#d", true},
        {"", false},
        {"http://", false},
        {"https:/example.org", false},
        {"httpx://example.org", false},
        {"ftp://example.org", false},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"C:\\Windows\\notepad.exe", false},
        {"notepad.exe", false},
        {"calc", false},
        {"mailto:someone@example.org", false},
        {"javascript:alert(1)", false},
        {"www.example.org", false},
        {" http://example.org", false},
        {"http://example.org /x", false},
        {"http://example.org\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWebAddress(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
