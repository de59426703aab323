/*
 * Tests the UTF-8 helpers: counting characters, trimming white space, cutting a text to its first
 * n characters, checking and converting encodings, and testing whether a text is longer than n
 * characters. Both char_count and longer_than count a stray byte as one character.
 */
#include "analysis/text.h"

#include <gtest/gtest.h>

using namespace analysis;

TEST(Text, charCount_countsCodePointsNotBytes)
{
    EXPECT_EQ(char_count("你好"), 2u);
    EXPECT_EQ(char_count("a你b"), 3u);
    EXPECT_EQ(char_count("\xF0\x9F\x98\x80"), 1u);  // outside the BMP: one character
    EXPECT_EQ(char_count(""), 0u);
    EXPECT_EQ(char_count("\xFF\xFE"), 2u);  // invalid bytes count one each
}

struct TrimCase {
    const char* name;
    // gtest prints a failing case by its name rather than by its raw strings.
    friend void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }
    std::string in;
    std::string out;
};

class TrimTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, removesOnlyTheListedWhiteSpace)
{
    EXPECT_EQ(trim(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimTest,
                         testing::Values(TrimCase{"asciiBlanks", " \t\r\n文字 \x0b\x0c", "文字"},
                                         TrimCase{"ideographicSpace", "\u3000\u3000正文内容\u3000", "正文内容"},
                                         TrimCase{"nbspAndThinSpaces", "\u00a0\u2009中\u202f\u205f", "中"},
                                         TrimCase{"lineAndParagraphSeparators", "\u2028中\u2029\u0085\u1680", "中"},
                                         TrimCase{"zeroWidthSpaceIsKept", "\u200b中\ufeff", "\u200b中\ufeff"},
                                         TrimCase{"insideKept", " 中 文 ", "中 文"},
                                         TrimCase{"allSpace", " \u3000 ", ""}, TrimCase{"empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Text, firstChars_cutsAtCharacterBoundaries)
{
    EXPECT_EQ(first_chars("项目总结报告终稿.docx", 6), "项目总结报告");
    // The 6 counts characters, not bytes: "ab.docx" becomes "ab.doc", and a text shorter than the
    // limit comes back whole.
    EXPECT_EQ(first_chars("ab.docx", 6), "ab.doc");
    EXPECT_EQ(first_chars("ab", 6), "ab");
}

TEST(Text, validUtf8)
{
    EXPECT_TRUE(is_valid_utf8("中文abc"));
    EXPECT_FALSE(is_valid_utf8("\xE4\xB8"));      // cut short
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a surrogate
    EXPECT_FALSE(is_valid_utf8("\xC0\x80"));      // overlong
    // A round trip through UTF-32 keeps both the three-byte and the four-byte characters intact.
    EXPECT_EQ(to_utf8(to_u32("中a\xF0\x9F\x98\x80")), "中a\xF0\x9F\x98\x80");
}

TEST(Text, longerThan_countsCharactersAtTheBoundaries)
{
    // Builds s repeated n times, so each boundary case can be written at exactly n or n+1
    // characters.
    auto rep = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";  // four bytes, one character
    struct Case {
        std::string text;
        std::size_t n;
        bool longer;
    } cases[] = {
        {"", 0, false},
        {"a", 0, true},
        {rep("a", 10), 10, false},
        {rep("a", 11), 10, true},
        {rep("你", 10), 10, false},  // 30 bytes, 10 characters
        {rep("你", 11), 10, true},
        {rep(emoji, 10), 10, false},       // 40 bytes, still only 10 characters
        {rep(emoji, 10) + "a", 10, true},  // 41 bytes: more than four per character is impossible
        {rep(emoji, 11), 10, true},
        {rep("\xFF", 11), 10, true},  // stray bytes count one each
        {rep("\xFF", 10), 10, false},
    };
    for (const auto& c : cases) EXPECT_EQ(longer_than(c.text, c.n), c.longer) << c.text.size() << " bytes, n=" << c.n;
}
