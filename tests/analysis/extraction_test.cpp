// Each sentence a check sends carries where it stands: its paragraph, the paragraph's container, and the
// characters it covers in the paragraph's text.
#include "analysis/extraction.h"
#include "docx/docx_reader.h"
#include "fixtures/corpus.h"
#include "fixtures/docx_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

using analysis::Sentence;
using analysis::SentenceOrigin;
using platform::ParagraphPlace;

namespace {

std::string run(const std::string& text)
{
    // One run whose text keeps its leading and trailing spaces.
    return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

std::string paragraph_xml(const std::string& content)
{
    return "<w:p>" + content + "</w:p>";
}

// Characters [begin, end) of a UTF-8 text.
std::string chars(const std::string& text, std::size_t begin, std::size_t end)
{
    // Works in code points, so begin and end count characters, not bytes.
    const std::u32string all = analysis::to_u32(text);
    // The marker never equals a sentence, so an origin out of range fails visibly.
    if (begin > end || end > all.size()) return "<out of range>";
    return analysis::to_utf8(all.substr(begin, end - begin));
}

// What an origin must satisfy whatever the document: the sentence minus its closing "。" is exactly the
// paragraph's characters [begin, end), and the character at end is "。" when the stop is the paragraph's own.
void expect_origin_points_at_text(const platform::Document& doc, const Sentence& s)
{
    ASSERT_LT(s.origin.paragraph, doc.paragraphs.size());
    const auto& p = doc.paragraphs[s.origin.paragraph];
    EXPECT_EQ(p.place, s.origin.place);
    ASSERT_TRUE(s.text.ends_with("。"));
    // "。" takes three bytes in UTF-8, so this substr drops exactly the closing stop.
    EXPECT_EQ(chars(p.text, s.origin.begin, s.origin.end), s.text.substr(0, s.text.size() - 3)) << s.text;
    // Only a stop the paragraph really has sits right after end; an appended stop has no character
    // there.
    if (s.origin.stop_in_text) {
        EXPECT_EQ(chars(p.text, s.origin.end, s.origin.end + 1), "。") << s.text;
    }
}

// A document body, whether to cut at semicolons, and the expected sentences with their origins, in
// order.
struct OriginCase {
    const char* name;
    std::string body;
    bool at_semicolon;
    std::vector<std::pair<std::string, SentenceOrigin>> expected;
    // Lets failure output name the case.
    friend void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }
};

class OriginTest : public testing::TestWithParam<OriginCase> {};

}  // namespace

TEST_P(OriginTest, sentencesKnowWhereTheyStand)
{
    const auto doc = platform::open_docx_bytes(fixtures::make_docx(GetParam().body));
    ASSERT_TRUE(doc) << doc.message();
    const auto sentences = analysis::checkable_sentences(*doc, GetParam().at_semicolon);
    ASSERT_EQ(sentences.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sentences[i].text, GetParam().expected[i].first);
        EXPECT_EQ(sentences[i].origin, GetParam().expected[i].second);
        expect_origin_points_at_text(*doc, sentences[i]);
    }
}

// Worked origins: in the first case the two leading full-width spaces are trimmed, so the sentence
// covers characters 2 to 16 with its own "。" at 16. Two spaces later the next piece starts at 19
// and gets an appended stop. A tab and a line break each count one character, giving 0 to 18, the
// stop at 18, the break at 19, and 20 onward. In the last case the styled title and the short line
// are skipped but still count, so the repeats sit at paragraphs 2 and 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, OriginTest,
    testing::Values(
        OriginCase{"trimmedPiecesOwnAndAppendedStop",
                   paragraph_xml(run("\u3000\u3000今天我们讨论了项目的进度安排。  下周需要提交第一版报告")),
                   false,
                   {{"今天我们讨论了项目的进度安排。", {0, ParagraphPlace::body, 2, 16, true}},
                    {"下周需要提交第一版报告。", {0, ParagraphPlace::body, 19, 30, false}}}},
        OriginCase{"pieceCutAtSemicolonGetsAnAppendedStop",
                   paragraph_xml(run("会议决定由技术部负责整体方案；财务部配合做好预算工作。")),
                   true,
                   {{"会议决定由技术部负责整体方案。", {0, ParagraphPlace::body, 0, 14, false}},
                    {"财务部配合做好预算工作。", {0, ParagraphPlace::body, 15, 26, true}}}},
        OriginCase{"tabsAndLineBreaksCountAsOneCharacter",
                   paragraph_xml("<w:r><w:t>第一行写到这里为止</w:t><w:tab/><w:t>制表符之后的文字。</w:t><w:br/>"
                                 "<w:t>换行之后还有一句话呢</w:t></w:r>"),
                   false,
                   {{"第一行写到这里为止\t制表符之后的文字。", {0, ParagraphPlace::body, 0, 18, true}},
                    {"换行之后还有一句话呢。", {0, ParagraphPlace::body, 20, 30, false}}}},
        OriginCase{"textAcrossRunsAndAHyperlink",
                   paragraph_xml(run("这份报告的") + "<w:r><w:rPr><w:b/></w:rPr><w:t>重点内容</w:t></w:r>" +
                                 "<w:hyperlink w:anchor=\"a\">" + run("请见链接") + "</w:hyperlink>" +
                                 run("中的说明。")),
                   false,
                   {{"这份报告的重点内容请见链接中的说明。", {0, ParagraphPlace::body, 0, 17, true}}}},
        OriginCase{"tableCellsAndContentControls",
                   paragraph_xml(run("表格之前的正文段落写得足够长。")) + "<w:tbl><w:tr><w:tc>" +
                       paragraph_xml(run("单元格里面的文字也要检查一下。")) +
                       "</w:tc></w:tr></w:tbl><w:sdt><w:sdtContent>" +
                       paragraph_xml(run("内容控件里面的文字也要检查。")) + "</w:sdtContent></w:sdt>",
                   false,
                   {{"表格之前的正文段落写得足够长。", {0, ParagraphPlace::body, 0, 14, true}},
                    {"单元格里面的文字也要检查一下。", {1, ParagraphPlace::table_cell, 0, 14, true}},
                    {"内容控件里面的文字也要检查。", {2, ParagraphPlace::content_control, 0, 13, true}}}},
        OriginCase{"repeatedSentenceAtEachPlaceAfterSkippedParagraphs",
                   fixtures::para("文档的总标题在这里写得很长很长", "a3") + fixtures::para("短句") +
                       fixtures::para("同一句话在文档里出现了两次。") + fixtures::para("同一句话在文档里出现了两次。"),
                   false,
                   {{"同一句话在文档里出现了两次。", {2, ParagraphPlace::body, 0, 13, true}},
                    {"同一句话在文档里出现了两次。", {3, ParagraphPlace::body, 0, 13, true}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Extraction, sentencesWithOriginsAreExactlyWhatTheListOperationsGive)
{
    // The test is skipped when no corpus is available.
    SKIP_WITHOUT_CORPUS();
    for (const auto& entry : std::filesystem::directory_iterator(CORPUS_DIR)) {
        if (entry.path().extension() != ".docx") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const auto doc = platform::open_docx(entry.path().string());
        if (!doc) continue;  // the broken samples
        // The list-based pipeline: the style filter, then the short-text filter at
        // paragraph_min_length. Its split is split_text2 at semicolons and split_text otherwise.
        const auto kept = analysis::filter_short_text(analysis::filter_style(*doc), analysis::paragraph_min_length);
        for (const bool at_semicolon : {false, true}) {
            const auto sentences = analysis::checkable_sentences(*doc, at_semicolon);
            // The texts must equal the list pipeline's, so carrying origins adds and drops
            // nothing.
            EXPECT_EQ(analysis::texts_of(sentences),
                      at_semicolon ? analysis::split_text2(kept) : analysis::split_text(kept));
            for (const auto& s : sentences) expect_origin_points_at_text(*doc, s);
        }
    }
}

// Everything a reader sees holds exactly the sentences the service is sent, marked, at the same places and in
// order; the rest point at their own characters as well.
TEST(Extraction, readableSentencesHoldTheCheckableOnesMarkedInOrder)
{
    SKIP_WITHOUT_CORPUS();
    // Totals, over all files and both modes, the readable sentences that are not checkable.
    std::size_t more = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CORPUS_DIR)) {
        if (entry.path().extension() != ".docx") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const auto doc = platform::open_docx(entry.path().string());
        if (!doc) continue;
        for (const bool at_semicolon : {false, true}) {
            const auto checkable = analysis::checkable_sentences(*doc, at_semicolon);
            const auto readable = analysis::readable_sentences(*doc, at_semicolon);
            // One sent flag per readable sentence, marking those the service is sent.
            ASSERT_EQ(readable.sent.size(), readable.sentences.size());
            std::vector<Sentence> marked;
            for (std::size_t i = 0; i < readable.sentences.size(); ++i) {
                expect_origin_points_at_text(*doc, readable.sentences[i]);
                if (readable.sent[i]) marked.push_back(readable.sentences[i]);
            }
            // The marked sentences must match the checkable ones one for one, in order, with equal
            // origins.
            ASSERT_EQ(marked.size(), checkable.size());
            for (std::size_t i = 0; i < marked.size(); ++i) {
                EXPECT_EQ(marked[i].text, checkable[i].text);
                EXPECT_EQ(marked[i].origin, checkable[i].origin);
            }
            more += readable.sentences.size() - checkable.size();
        }
    }
    EXPECT_GT(more, 0u);  // titles, headings, short lines and table cells the service is not sent
}

// Pieces of only marks and spaces are no sentences; a short line, a title and a line ending in a colon are.
TEST(Extraction, readableSentencesLeaveOutPiecesWithoutWords)
{
    platform::Document doc;
    // Paragraphs: a Title-styled heading, spaces only, a short quoted line, a line ending in a
    // colon, and marks only. Spaces and "。。" yield nothing. "“好。”" keeps "“好。", and the lone
    // closing quote after the stop is dropped.
    doc.paragraphs = {{"Title", "关于做好工作的通知"}, {"", "  "}, {"", "“好。”"}, {"", "通知如下："}, {"", "。。"}};
    const auto readable = analysis::readable_sentences(doc, false);
    std::vector<std::string> texts;
    for (const auto& s : readable.sentences) texts.push_back(s.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"关于做好工作的通知。", "“好。", "通知如下：。"}));
    // None is sent: the title and the short lines are not checkable.
    EXPECT_EQ(readable.sent, (std::vector<bool>{false, false, false}));
}
