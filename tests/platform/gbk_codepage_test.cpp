// Windows only: the service speaks GBK. The program converts with ICU's GBK; this compares it with Windows' own
// code page 936 over every two-byte code and every character of the Basic Multilingual Plane, and prints the
// figures.

#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Converts n UTF-16 units to UTF-8 in two passes, one to measure and one to fill, so the string is
// sized exactly; a failed conversion gives a length of 0 and so an empty string.
std::string utf8_of(const wchar_t* text, int n)
{
    // With a null buffer and a size of 0, the call only returns the number of bytes the result
    // needs.
    const int len = ::WideCharToMultiByte(CP_UTF8, 0, text, n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(len), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, n, out.data(), len, nullptr, nullptr);
    return out;
}

// Decodes every GBK two-byte code with ICU and with Windows, and sorts each code into one of five
// counts by which side decoded it and whether the two results agree.
TEST(GbkCodePage, icuAndCodePage936DecodeEveryTwoByteCodeAlike)
{
    int both_same = 0, both_differ = 0, icu_only = 0, windows_only = 0, neither = 0;
    std::string first_differences;
    // Lead bytes 0x81 to 0xFE and trail bytes 0x40 to 0xFE, without 0x7F, give 126 × 190 = 23940
    // codes.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const auto icu = platform::gbk_decode(std::string_view(bytes, 2));
            wchar_t wide[4];
            // MB_ERR_INVALID_CHARS makes code page 936 fail on a code it does not map instead of
            // giving a default character. A result of exactly one UTF-16 unit counts as decoded.
            const int n = ::MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes, 2, wide, 4);
            const bool windows_ok = n == 1;
            if (icu && windows_ok) {
                if (*icu == utf8_of(wide, n)) {
                    ++both_same;
                } else {
                    ++both_differ;
                    // Keeps the failure text short: each entry, such as " 8140:U+4E02", adds 12
                    // characters, and appending stops once about 200 are collected.
                    if (first_differences.size() < 200) {
                        char line[64];
                        std::snprintf(line, sizeof line, " %02X%02X:U+%04X", lead, trail, static_cast<unsigned>(wide[0]));
                        first_differences += line;
                    }
                }
            } else if (icu) {
                ++icu_only;
            } else if (windows_ok) {
                ++windows_only;
            } else {
                ++neither;
            }
        }
    }
    std::printf("GBK two-byte codes: %d alike, %d different, %d only ICU, %d only code page 936, %d neither\n",
                both_same, both_differ, icu_only, windows_only, neither);
    if (!first_differences.empty()) std::printf("  first differences (code:Windows):%s\n", first_differences.c_str());
    RecordProperty("alike", both_same);
    RecordProperty("different", both_differ);
    EXPECT_EQ(both_differ, 0) << first_differences;
    // A floor on the agreeing codes out of the 23940, so the test also fails if both sides reject
    // almost everything.
    EXPECT_GT(both_same, 21000);
}

TEST(GbkCodePage, icuAndCodePage936EncodeEveryCharacterAlike)
{
    int same = 0, differ = 0, icu_only = 0, windows_only = 0;
    std::string first_differences, windows_only_list;
    // Starts above ASCII and skips the surrogate range, because a lone surrogate is not a
    // character and has no encoding.
    for (unsigned cp = 0x80; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const wchar_t ch = static_cast<wchar_t>(cp);
        const std::string utf8 = utf8_of(&ch, 1);
        const platform::GbkText icu = platform::gbk_encode(utf8);
        // ICU counts as having encoded the character only when it substituted nothing.
        const bool icu_ok = icu.substituted == 0;
        char out[8];
        BOOL defaulted = FALSE;
        // WC_NO_BEST_FIT_CHARS stops Windows from mapping to a look-alike, and `defaulted` shows
        // whether the default character was used; either case counts as not encoded.
        const int n = ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, &ch, 1, out, sizeof out, nullptr, &defaulted);
        const bool windows_ok = n > 0 && !defaulted;
        if (icu_ok && windows_ok) {
            if (icu.bytes == std::string(out, static_cast<std::size_t>(n))) {
                ++same;
            } else {
                ++differ;
                if (first_differences.size() < 200) {
                    char line[32];
                    std::snprintf(line, sizeof line, " U+%04X", cp);
                    first_differences += line;
                }
            }
        } else if (icu_ok) {
            ++icu_only;
        } else if (windows_ok) {
            ++windows_only;
            char line[32];
            std::snprintf(line, sizeof line, " U+%04X", cp);
            windows_only_list += line;
        }
    }
    std::printf("BMP characters to GBK: %d alike, %d different, %d only ICU, %d only code page 936\n", same, differ,
                icu_only, windows_only);
    if (!first_differences.empty()) std::printf("  first differences:%s\n", first_differences.c_str());
    if (!windows_only_list.empty()) std::printf("  only code page 936:%s\n", windows_only_list.c_str());
    // Only bytes that differ fail the test. Characters encoded by just one side are printed and
    // counted.
    EXPECT_EQ(differ, 0) << first_differences;
}

}  // namespace
