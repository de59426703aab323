// What a list shows of a finding line: the wording of its correction, where its stretch stands counted in
// UTF-16 units, and which fragments the user dismissed.
#include "analysis/finding_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

// An empty correction reads as a deletion. A wrong text that is the correction written twice (的的 →
// 的) reads as a doubled character. A wrong text that is only longer (的了 → 的) still gets the arrow,
// and no correction at all gets its own wording.
TEST(FindingLines, theCorrectionIsWordedAsADeletionADoubledCharacterAReplacementOrNone)
{
    struct Case {
        const char* name;
        std::string wrong;
        std::optional<std::string> correction;
        std::string shown;
    };
    const Case cases[] = {
        {"a stray space goes", " ", "", "删除「 」"},
        {"one of two alike goes", "的的", "的", "删除重复的「的」"},
        {"not doubled, only longer", "的了", "的", "的了 → 的"},
        {"replaced", "再接再励", "再接再厉", "再接再励 → 再接再厉"},
        {"no correction known", "再接再励", std::nullopt, "再接再励（无建议写法）"},
    };
    for (const Case& c : cases) EXPECT_EQ(analysis::suggestion_wording(c.wrong, c.correction), c.shown) << c.name;
}

TEST(FindingLines, aStretchInCharactersIsCountedInUtf16UnitsAndEndsWithTheText)
{
    struct Case {
        const char* name;
        std::string text;
        analysis::CharRange chars;
        analysis::CharRange units;
    };
    // A character beyond the BMP counts two units, so in 😀的的。 characters 1–3 sit at units 2–4.
    // Both ends are clamped to the text's length in units: 再接再励 has 4, so 2–9 becomes 2–4 and 7–9
    // becomes 4–4. An end before its begin collapses onto the begin.
    const Case cases[] = {
        {"chinese", "我们要再接再励。", {3, 7}, {3, 7}},
        {"latin", "ab的的c", {2, 4}, {2, 4}},
        {"after a character beyond the BMP", "😀的的。", {1, 3}, {2, 4}},
        {"over a character beyond the BMP", "的😀的", {1, 2}, {1, 3}},
        {"past the end", "再接再励", {2, 9}, {2, 4}},
        {"wholly past the end", "再接再励", {7, 9}, {4, 4}},
        {"end before begin", "再接再励", {3, 1}, {3, 3}},
        {"empty text", "", {0, 2}, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(analysis::utf16_range(c.text, c.chars), c.units) << c.name;
}

TEST(FindingLines, onlyTheDismissedFragmentOfItsOwnSentenceIsLeftOut)
{
    const analysis::ErrorFragment doubled{4, 8, "的的", "的", "doubled"};
    // The key ties the dismissal to the whole sentence, the fragment's place and its rule, so a
    // different final mark, rule name or begin each fails to match.
    const std::set<std::string> keys = {analysis::dismissal_key("文件的的目录。", doubled)};
    const analysis::LeaveFragmentOut leave_out = analysis::leave_out_dismissed(keys);
    ASSERT_TRUE(leave_out);
    EXPECT_TRUE(leave_out("文件的的目录。", doubled));
    EXPECT_FALSE(leave_out("文件的的目录！", doubled)) << "another sentence";
    EXPECT_FALSE(leave_out("文件的的目录。", analysis::ErrorFragment{4, 8, "的的", "的", "other"})) << "another rule";
    EXPECT_FALSE(leave_out("文件的的目录。", analysis::ErrorFragment{2, 8, "的的", "的", "doubled"})) << "elsewhere";
    // An empty set yields an empty function, which tells a caller there is nothing to look up.
    EXPECT_FALSE(analysis::leave_out_dismissed({})) << "nothing dismissed, nothing to ask";
}
