// The character classes the checker's finders tell apart, and the findings that rest on telling two of them
// apart: a numeral that numbers a label against one that counts an amount.
#include "checker/chars.h"
#include "checker/paragraph_checker.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

TEST(CharClasses, eachClassTakesInWhatItsNameSays)
{
    struct Row {
        char32_t c;
        bool han, numeral, label_numeral, ascii_alnum, alnum_any_width, white, kana;
    };
    const std::vector<Row> rows = {
        // c      han    numeral label  ascii  any    white  kana
        {U'字', true, false, false, false, false, false, false},
        {U'㐀', true, false, false, false, false, false, false},    // extension A
        {U'𠀀', true, false, false, false, false, false, false},    // extension B
        {U'豈', true, false, false, false, false, false, false},    // a compatibility ideograph
        {U'〇', true, true, true, false, false, false, false},
        {U'一', true, true, true, false, false, false, false},
        {U'十', true, true, true, false, false, false, false},
        {U'百', true, true, true, false, false, false, false},
        {U'千', true, true, true, false, false, false, false},
        {U'万', true, true, false, false, false, false, false},
        {U'亿', true, true, false, false, false, false, false},
        {U'零', true, true, true, false, false, false, false},
        {U'两', true, true, true, false, false, false, false},
        {U'第', true, false, false, false, false, false, false},
        {U'7', false, false, false, true, true, false, false},
        {U'x', false, false, false, true, true, false, false},
        {U'Q', false, false, false, true, true, false, false},
        {U'７', false, false, false, false, true, false, false},
        {U'ｘ', false, false, false, false, true, false, false},
        {U'Ｑ', false, false, false, false, true, false, false},
        {U' ', false, false, false, false, false, true, false},
        {U'\u3000', false, false, false, false, false, true, false},
        {U'\u00A0', false, false, false, false, false, true, false},
        {U'あ', false, false, false, false, false, false, true},
        {U'ア', false, false, false, false, false, false, true},
        {U'ｱ', false, false, false, false, false, false, true},
        {U'。', false, false, false, false, false, false, false},
        {U'，', false, false, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        const auto at = testing::Message() << "U+" << std::hex << static_cast<unsigned>(r.c);
        EXPECT_EQ(checker::is_han(r.c), r.han) << at;
        EXPECT_EQ(checker::is_chinese_numeral(r.c), r.numeral) << at;
        EXPECT_EQ(checker::is_label_numeral(r.c), r.label_numeral) << at;
        EXPECT_EQ(checker::is_ascii_alnum(r.c), r.ascii_alnum) << at;
        EXPECT_EQ(checker::is_alnum_any_width(r.c), r.alnum_any_width) << at;
        EXPECT_EQ(checker::is_white(r.c), r.white) << at;
        EXPECT_EQ(checker::is_kana(r.c), r.kana) << at;
    }
}

// The punctuation found in a paragraph: (wrong stretch, correction, rule).
std::vector<std::tuple<std::u32string, std::string, std::string>> punctuation_in(const std::string& text)
{
    static const auto no_words = checker::make_checker_dictionary({});
    checker::ParagraphChecker checker(no_words, {.language_model = false});
    const checker::DecodedText decoded(text);
    std::vector<std::tuple<std::u32string, std::string, std::string>> out;
    for (const checker::Issue& issue : checker.check(text, decoded))
        if (issue.rule.starts_with("punct."))
            out.emplace_back(decoded.cps.substr(issue.begin, issue.end - issue.begin), issue.replacement,
                             std::string(issue.rule));
    return out;
}

TEST(CharClasses, aLabelNumeralKeepsItsMarkAnAmountLeavesItToTheSentence)
{
    using Found = std::vector<std::tuple<std::u32string, std::string, std::string>>;
    const std::vector<std::pair<std::string, Found>> cases = {
        // A full stop after a label is the label's; after an amount it ends the sentence.
        {"一.总则，本规定适用于全体员工。", {}},
        {"十二.附则，本规定自发布之日起施行。", {}},
        {"截至去年年底，全国人口约为十四亿.", {{U".", "。", "punct.half-width-stop"}}},
        {"这个项目共投入资金三千万.", {{U".", "。", "punct.half-width-stop"}}},
        // A space after a label lays out a heading; after an amount it is a slip.
        {"第十章 附则，本规定自发布之日起施行。", {}},
        {"三十万 人参加了活动，活动由工会组织。", {{U" ", "", "punct.space"}}},
        // A closing parenthesis after a label numbers a list entry; after an amount it has no partner.
        {"主要内容包括：一）安全要求；二）设计要求。", {}},
        {"本次募集资金共计：一亿）元，用于项目建设。", {{U"）", "）", "punct.unpaired"}}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(punctuation_in(text), expected) << text;
}

}  // namespace
