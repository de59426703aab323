// Moments written as text: on the chosen clock, and whole however long the format makes them.

#include "platform/time_text.h"

#include <gtest/gtest.h>

TEST(TimeText, writesTheMomentOnTheChosenClock)
{
    // 2026-12-16 09:14:05 UTC.
    const std::time_t t = 1797412445;
    EXPECT_EQ(platform::time_text(t, "%Y-%m-%dT%H:%M:%SZ", platform::Clock::utc), "2026-12-16T09:14:05Z");
    // The same wall-clock reading on this machine's own clock.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 16;
    local.tm_hour = 9;
    local.tm_min = 14;
    local.tm_sec = 5;
    local.tm_isdst = -1;
    EXPECT_EQ(platform::time_text(std::mktime(&local), "%Y%m%d-%H%M%S"), "20261216-091405");
}

TEST(TimeText, aLongFormatIsWrittenWhole)
{
    std::string format;
    for (int i = 0; i < 20; ++i) format += "%Y年%m月%d日 ";
    const std::string text = platform::time_text(0, format.c_str(), platform::Clock::utc);
    std::string expected;
    for (int i = 0; i < 20; ++i) expected += "1970年01月01日 ";
    EXPECT_EQ(text, expected);
}
