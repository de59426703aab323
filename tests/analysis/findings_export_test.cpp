// The findings handed on as a table: the rows a result gives, CSV as Excel reads it, a workbook with the same
// cells, and files replaced whole or not at all.
#include "analysis/rules.h"
#include "docx/zip_reader.h"
#include "export/findings_export.h"
#include "fixtures/docx_builder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using findings_export::Row;

namespace {

// Sentence and reply carry the same text, so the fragments' offsets point into it. The paragraph
// is the zero-based origin, which rows show plus one.
analysis::PlacedFinding finding(std::size_t paragraph, const std::string& sentence,
                                std::vector<analysis::ErrorFragment> fragments)
{
    analysis::PlacedFinding f;
    f.sentence.text = sentence;
    f.sentence.origin.paragraph = paragraph;
    f.reply.text = sentence;
    f.reply.item.vec_fragment = std::move(fragments);
    return f;
}

// Each row meets one CSV hazard: a comma in a name, a quote and a newline in the sentence, a lone
// space, an empty suggestion, and cells opening with =, -, @ or +.
const std::vector<Row> tricky_rows = {
    {"通知.docx", 3, "我们要再接再励，争取胜利。", "再接再励", "再接再厉", "在线服务", ""},
    {"a,b.docx", 12, "他说\"好\"\n然后走了", " ", "", "内置检查·标点", "GB/T 15834—2011 4.1"},
    {"=报告.docx", 1, "-5度以下停工", "@", "+", "内置检查", ""},
};

}  // namespace

TEST(FindingsExport, rowsFollowTheFragmentsAndLeaveOutDismissedOnes)
{
    analysis::CheckResult result;
    result.findings.push_back(finding(0, "甲句有错。", {{0, 2, "甲", "乙", ""}, {2, 4, "句", "", ""}}));
    result.findings.push_back(finding(4, "丙句。", {{0, 2, "丙", "丁", ""}}));
    std::vector<Row> rows;
    // The filter drops the 句 fragment of the first sentence. That leaves one row per remaining
    // fragment: 甲 from paragraph 0 and 丙 from paragraph 4, shown as 1 and 5.
    findings_export::append_rows(rows, "一.docx", result, [](const std::string& sentence, const analysis::ErrorFragment& f) {
        return sentence == "甲句有错。" && f.ori_frag == "句";
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].document, "一.docx");
    EXPECT_EQ(rows[0].paragraph, 1u);  // counted from one
    EXPECT_EQ(rows[0].wrong, "甲");
    EXPECT_EQ(rows[0].suggestion, "乙");
    // The source cell is finding_source of the fragment's rule name, which is empty here.
    EXPECT_EQ(rows[0].source, analysis::finding_source(""));
    EXPECT_EQ(rows[1].paragraph, 5u);
    EXPECT_EQ(rows[1].sentence, "丙句。");
}

TEST(FindingsExport, csvCarriesABomQuotesWhatNeedsItAndDisarmsFormulas)
{
    // A UTF-8 BOM comes first and CRLF ends every row. A field holding a comma, a quote, a newline
    // or a lone space is quoted with its inner quotes doubled, and the newline stays bare inside.
    // A cell opening with =, -, @ or + gets a leading apostrophe, and an empty cell stays empty
    // between commas.
    const std::string expected =
        "\xEF\xBB\xBF文档,段落序号,句子,错误写法,建议写法,来源,依据\r\n"
        "通知.docx,3,我们要再接再励，争取胜利。,再接再励,再接再厉,在线服务,\r\n"
        "\"a,b.docx\",12,\"他说\"\"好\"\"\n然后走了\",\" \",,内置检查·标点,GB/T 15834—2011 4.1\r\n"
        "'=报告.docx,1,'-5度以下停工,'@,'+,内置检查,\r\n";
    EXPECT_EQ(findings_export::csv_text(tricky_rows), expected);
}

TEST(FindingsExport, formatIsChosenByTheFileNameAndOtherNamesAreRefusedLeavingTheFileAlone)
{
    // The extension decides, in any letter case. An .xls name, a name with no extension, or a bare
    // csv without a dot gives no format.
    const std::vector<std::pair<std::string, std::optional<findings_export::Format>>> names = {
        {"结果.xlsx", findings_export::Format::xlsx}, {"结果.XLSX", findings_export::Format::xlsx},
        {"结果.csv", findings_export::Format::csv},   {"结果.Csv", findings_export::Format::csv},
        {"结果.xls", std::nullopt},                   {"结果", std::nullopt},
        {"csv", std::nullopt},
    };
    for (const auto& [name, format] : names) EXPECT_EQ(findings_export::format_for(name), format) << name;

    fixtures::TempDir dir;
    fixtures::write_file(dir / u8"结果.txt", "kept");
    // A refused name returns export_format, and the file keeps its old content.
    const platform::Outcome refused = findings_export::write_rows(dir / u8"结果.txt", tricky_rows);
    EXPECT_EQ(refused.status(), platform::Status::export_format);
    EXPECT_EQ(fixtures::read_file(dir / u8"结果.txt"), "kept");
}

TEST(FindingsExport, csvFileReplacesAnOlderOne)
{
    fixtures::TempDir dir;
    fixtures::write_file(dir / u8"结果.csv", "old table");
    ASSERT_TRUE(findings_export::write_rows(dir / u8"结果.csv", tricky_rows));
    EXPECT_EQ(fixtures::read_file(dir / u8"结果.csv"), findings_export::csv_text(tricky_rows));
    // Only the target is left in the folder, so no temporary or side file survives the
    // replacement.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename(), fs::path(u8"结果.csv")) << "left behind: " << e.path();
}

TEST(FindingsExport, workbookHoldsTheTitlesAndEveryCell)
{
    if (!findings_export::xlsx_available()) GTEST_SKIP() << "built without libxlsxwriter";
    fixtures::TempDir dir;
    const fs::path file = dir / u8"检测结果.xlsx";
    fixtures::write_file(file, "an older workbook");
    ASSERT_TRUE(findings_export::write_rows(file, tricky_rows));
    auto zip = platform::ZipReader::open_file(file.string());
    ASSERT_TRUE(zip) << zip.message();
    const auto strings = zip->read("xl/sharedStrings.xml");
    ASSERT_TRUE(strings) << strings.message();
    // Titles and text cells are looked up in the shared-string table, where =报告.docx has to appear
    // as plain text.
    for (const char* title : findings_export::column_titles) EXPECT_NE(strings->find(title), std::string::npos) << title;
    for (const Row& r : tricky_rows)
        for (const std::string* cell : {&r.document, &r.wrong, &r.source})
            EXPECT_NE(strings->find(*cell), std::string::npos) << *cell;
    // Written as text, not as formulas, and the paragraph numbers as numbers.
    EXPECT_NE(strings->find("=报告.docx"), std::string::npos);
    const auto sheet = zip->read("xl/worksheets/sheet1.xml");
    ASSERT_TRUE(sheet) << sheet.message();
    // No <f> element means no cell became a formula, and paragraph 12 is stored as a numeric
    // value.
    EXPECT_EQ(sheet->find("<f>"), std::string::npos);
    EXPECT_NE(sheet->find("<v>12</v>"), std::string::npos);
    // The older workbook is replaced in place, with no other file left behind.
    for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_EQ(e.path().filename(), fs::path(u8"检测结果.xlsx"));
}
