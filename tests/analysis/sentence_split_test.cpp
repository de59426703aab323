/*
 * Table-driven tests for the static splitters of TextAIAnalyse: split_text cuts paragraphs at 。,
 * and split_text2 also cuts at ； and ends the part before it with 。. Each SplitCase holds one
 * paragraph list with the expected output of both splitters, so the two tests run the same inputs.
 * The cases fix how leading blanks are trimmed, how a piece without 。 is given one, and how short
 * pieces are dropped. A further test checks that a long list comes out the same as when it is cut
 * paragraph by paragraph. filter_short_text is tested for trimming and a length threshold.
 */
#include "analysis/text_ai_analyse.h"

#include <gtest/gtest.h>

using analysis::TextAIAnalyse;
using analysis::TextList;

struct SplitCase {
    const char* name;
    // Only the name is printed, so gtest's parameter output and failure messages show the case
    // name and not the lists.
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
    TextList paragraphs;
    TextList by_full_stop;  // split_text
    TextList by_semicolon;  // split_text2
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, splitText)
{
    EXPECT_EQ(TextAIAnalyse::split_text(GetParam().paragraphs), GetParam().by_full_stop);
}

TEST_P(SplitTest, splitText2)
{
    EXPECT_EQ(TextAIAnalyse::split_text2(GetParam().paragraphs), GetParam().by_semicolon);
}

// In these cases a piece with no final 。 gets one, even after ？ or a trailing blank. An ASCII full
// stop is no cut point. A ” after 。 starts the next piece. A paragraph whose only end is ； gives
// nothing to split_text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    testing::Values(SplitCase{"leadInWithColonDropped",
                              {"今天我们讨论了项目的进度安排；下周需要提交第一版报告。会议记录如下："},
                              {"今天我们讨论了项目的进度安排；下周需要提交第一版报告。"},
                              {"今天我们讨论了项目的进度安排。", "下周需要提交第一版报告。"}},
                    SplitCase{"questionMarkKeptThenFullStop",
                              {"这个方案真的可以按时完成吗？"},
                              {"这个方案真的可以按时完成吗？。"},
                              {"这个方案真的可以按时完成吗？。"}},
                    SplitCase{"tenCharactersKeptNineDropped",
                              {"一二三四五六七八九十。一二三四五六七八九。"},
                              {"一二三四五六七八九十。"},
                              {"一二三四五六七八九十。"}},
                    SplitCase{"emptyInput", {}, {}, {}}, SplitCase{"allShort", {"短句。", "也短；很短。"}, {}, {}},
                    SplitCase{"trailingSemicolonWithoutFullStop",
                              {"第一条内容是这样的非常重要的内容；"},
                              {},
                              {"第一条内容是这样的非常重要的内容。"}},
                    SplitCase{"untrimmedColonTest",
                              {"下面列出本次会议讨论的几个主要问题： "},
                              {"下面列出本次会议讨论的几个主要问题： 。"},
                              {"下面列出本次会议讨论的几个主要问题： 。"}},
                    SplitCase{"closingQuoteStartsNextPiece",
                              {"他说：“我们明天上午在三楼会议室开会。”然后大家就各自回到了办公室"},
                              {"他说：“我们明天上午在三楼会议室开会。", "”然后大家就各自回到了办公室。"},
                              {"他说：“我们明天上午在三楼会议室开会。", "”然后大家就各自回到了办公室。"}},
                    SplitCase{"leadingSpaceTrimmedAcrossParagraphs",
                              {"\u3000\u3000第一段落里面的第一句话在这里。", "第二段落里面的第一句话在这里。"},
                              {"第一段落里面的第一句话在这里。", "第二段落里面的第一句话在这里。"},
                              {"第一段落里面的第一句话在这里。", "第二段落里面的第一句话在这里。"}},
                    SplitCase{"asciiFullStopIsNoSplitPoint",
                              {"Version 1.2 has shipped. It works fine"},
                              {"Version 1.2 has shipped. It works fine。"},
                              {"Version 1.2 has shipped. It works fine。"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Input texts, the threshold they are measured against, and the texts expected to remain, in input
// order.
struct FilterCase {
    const char* name;
    friend void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }
    TextList in;
    std::size_t length;
    TextList out;
};

class FilterShortTextTest : public testing::TestWithParam<FilterCase> {};

TEST(Split, longDocumentCutTheSameAsParagraphByParagraph)
{
    // Long lists are cut in parts at once; the sentences must come out as if cut one paragraph after another.
    const std::vector<std::string> kinds = {
        "第一句话写得足够长了吧。第二句也写得足够长了吧；分号后面还有一些字。",
        "　 前面有空白的句子也够长了，后面没有句号",
        "短。",
        "冒号结尾的句子写得足够长了吗：",
        "",
        "多个句号。。。之后的这句话写得足够长了。",
    };
    TextList document;
    // Because 7 leaves remainder 1 when divided by 6, i*7 % 6 equals i % 6, so the six kinds
    // repeat in order. Appending i makes every paragraph different: at i = 4 the empty kind
    // becomes just "4".
    for (int i = 0; i < 5003; ++i)
        document.push_back(kinds[static_cast<std::size_t>(i * 7) % kinds.size()] + std::to_string(i));
    for (const bool semicolon : {false, true}) {
        TextList expected;
        // The expected output splits each paragraph on its own and joins the results, which is the
        // reference for cutting the whole list at once.
        for (const auto& paragraph : document) {
            const TextList one =
                semicolon ? TextAIAnalyse::split_text2({paragraph}) : TextAIAnalyse::split_text({paragraph});
            expected.insert(expected.end(), one.begin(), one.end());
        }
        EXPECT_EQ(semicolon ? TextAIAnalyse::split_text2(document) : TextAIAnalyse::split_text(document), expected);
    }
}

TEST_P(FilterShortTextTest, keepsTrimmedTextsLongerThanThreshold)
{
    EXPECT_EQ(TextAIAnalyse::filter_short_text(GetParam().in, GetParam().length), GetParam().out);
}

// A text is kept only if its trimmed length is more than the threshold, counted in characters: at
// 12, a text of twelve characters is dropped and one of thirteen is kept. Three four-byte emoji
// count as 3, which is not more than 3, so they go. Blank text goes even at threshold 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterShortTextTest,
    testing::Values(FilterCase{"twelveDroppedThirteenKept",
                               {"一二三四五六七八九十一二", "一二三四五六七八九十一二三"},
                               12,
                               {"一二三四五六七八九十一二三"}},
                    FilterCase{"blanksDoNotCount",
                               {"  \u3000一二三四五六七八九十一二\u3000 ", " 一二三四五六七八九十一二三 "},
                               12,
                               {"一二三四五六七八九十一二三"}},
                    FilterCase{"emptyDropped", {"", "   "}, 0, {}},
                    FilterCase{"orderKept", {"bbbbbb", "aaaaaa"}, 5, {"bbbbbb", "aaaaaa"}},
                    FilterCase{"astralCharacterCountsOnce", {"\U0001F600\U0001F600\U0001F600"}, 3, {}}),
    [](const auto& info) { return std::string(info.param.name); });
