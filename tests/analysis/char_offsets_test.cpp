// Characters the service's GBK lacks, and the one way a GBK offset becomes a character: what is sent, what
// the report shows, and the names of the files a check writes.
#include "analysis/local_checker.h"
#include "analysis/report.h"
#include "analysis/review.h"
#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string joined(const std::vector<platform::ReportRun>& runs, bool red_only)
{
    std::string out;
    for (const auto& r : runs)
        if (r.red || !red_only) out += (red_only && !out.empty() ? "|" : "") + r.text;
    return out;
}

std::int64_t gbk_size(const std::string& text)
{
    return static_cast<std::int64_t>(platform::gbk_encode(text).bytes.size());
}

}  // namespace

TEST(StrictGbk, theEuroSignIsSubstitutedLikeAnyCharacterGbkLacks)
{
    struct Case {
        const char* text;
        std::string bytes;  // as sent
        std::size_t substituted;
    };
    const Case cases[] = {
        {"价格€5", "\xBC\xDB\xB8\xF1?5", 1},
        {"€€", "??", 2},
        {"\xF0\xA0\xAE\xB7好", "?\xBA\xC3", 1},  // U+20BB7: in GB18030, not in GBK
        {"abc，好", "abc\xA3\xAC\xBA\xC3", 0},
    };
    for (const auto& c : cases) {
        const platform::GbkText gbk = platform::gbk_encode(c.text);
        EXPECT_EQ(gbk.bytes, c.bytes) << c.text;
        EXPECT_EQ(gbk.substituted, c.substituted) << c.text;
    }
}

TEST(StrictGbk, everyCharacterSentIsOneAsciiByteOrTwoGbkBytes)
{
    // Windows code page 936, which ICU calls GBK, also has one single byte past ASCII; strict GBK has none.
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string utf8;
        if (cp < 0x800) {
            utf8 = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        } else {
            utf8 = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (cp & 0x3F))};
        }
        const platform::GbkText gbk = platform::gbk_encode(utf8);
        if (gbk.substituted) continue;
        ASSERT_EQ(gbk.bytes.size(), 2u) << "U+" << std::hex << static_cast<unsigned>(cp);
        ASSERT_GE(static_cast<unsigned char>(gbk.bytes[0]), 0x81u) << "U+" << std::hex << static_cast<unsigned>(cp);
    }
}

TEST(ReportRuns, charactersOutsideGbkAreShownAsTheSentenceHasThem)
{
    struct Case {
        const char* name;
        std::string sentence;
        std::string wrong;  // the stretch flagged, found in the sentence
        std::string red;
    };
    const Case cases[] = {
        {"euroBefore", "报价是€5，我们再接再励。", "再接再励", "再接再励"},
        {"outsideGbkBeforeAndAfter", "𠮷野家的员工再接再励😀。", "再接再励", "再接再励"},
        {"flaggedStretchHoldsOne", "价格€5和€6。", "€5和€", "€5和€"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        analysis::CorrectionReply reply;
        reply.text = c.sentence;
        const std::size_t at = c.sentence.find(c.wrong);
        ASSERT_NE(at, std::string::npos);
        const std::int64_t begin = gbk_size(c.sentence.substr(0, at));
        reply.item.vec_fragment.push_back({begin, begin + gbk_size(c.wrong), c.wrong, ""});
        reply.item.correct_query = c.sentence;
        const auto runs = analysis::sentence_runs(reply);
        EXPECT_EQ(joined(runs, false), c.sentence);
        EXPECT_EQ(joined(runs, true), c.red);
    }
}

TEST(ReportRuns, theBuiltInCheckersFindingKeepsTheSentencesOwnCharacters)
{
    const auto dictionary = analysis::make_checker_dictionary(analysis::builtin_checker_words());
    analysis::LocalChecker checker(dictionary);
    const std::string sentence = "会上以€计价的𠮷野家团队表示要再接再励。";
    const analysis::CorrectionReply reply = checker.check(sentence);
    ASSERT_EQ(reply.item.vec_fragment.size(), 1u);
    const auto runs = analysis::sentence_runs(reply);
    EXPECT_EQ(joined(runs, false), sentence);
    EXPECT_EQ(joined(runs, true), "再接再励");
    EXPECT_EQ(joined(runs, false).find('?'), std::string::npos);
}

// Reports are named as they always were (what follows the last slash or backslash, without a drive prefix),
// so existing reports keep being found; a reviewed copy, and a document's own report, are named after the
// file's whole name on this system (on Linux a backslash may be part of it, on Windows it separates folders).
TEST(FileNames, reportsKeepTheirNamingCopiesTakeTheWholeFileName)
{
    struct Case {
        std::string path;
        std::string name;    // as the report is named after it
        std::string copy;    // the reviewed copy's file name in folder "out"
        std::string own;     // the document's own report in folder "out"
    };
    const Case cases[] = {
        {"/home/u/项目总结报告终稿.docx", "项目总结报告终稿.docx", "out/项目总结报告终稿_校对.docx",
         "out/项目总结报告终稿_检测报告.docx"},
#ifdef _WIN32
        // Here a backslash separates folders and a drive letter is no part of the name.
        {"草稿\\第二版.docx", "第二版.docx", "out/第二版_校对.docx", "out/第二版_检测报告.docx"},
        {"/tmp/a\\b\\会议纪要.docx", "会议纪要.docx", "out/会议纪要_校对.docx", "out/会议纪要_检测报告.docx"},
        {"D:ab.docx", "ab.docx", "out/ab_校对.docx", "out/ab_检测报告.docx"},
#else
        {"草稿\\第二版.docx", "第二版.docx", "out/草稿\\第二版_校对.docx", "out/草稿\\第二版_检测报告.docx"},
        {"/tmp/a\\b\\会议纪要.docx", "会议纪要.docx", "out/a\\b\\会议纪要_校对.docx", "out/a\\b\\会议纪要_检测报告.docx"},
        {"D:ab.docx", "ab.docx", "out/D:ab_校对.docx", "out/D:ab_检测报告.docx"},
#endif
        {"plain.docx", "plain.docx", "out/plain_校对.docx", "out/plain_检测报告.docx"},
        {"/tmp/v1.2.会议纪要.DOCX", "v1.2.会议纪要.DOCX", "out/v1.2.会议纪要_校对.docx", "out/v1.2.会议纪要_检测报告.docx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(analysis::input_file_name(c.path), c.name) << c.path;
        EXPECT_EQ(analysis::review_copy_path_for(c.path, "out"), c.copy) << c.path;
        EXPECT_EQ(analysis::document_report_path_for(c.path, "out"), c.own) << c.path;
    }
    EXPECT_EQ(analysis::report_path_for("/tmp/草稿\\第二版.docx", "out"), "out/第二版.do.docx");
}
