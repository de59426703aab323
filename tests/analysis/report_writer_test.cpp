/*
 * Checks how a finding becomes report paragraphs and how reports reach disk. sentence_runs turns a
 * sentence's GBK byte ranges into alternating plain and red runs, and the run table pins down
 * gaps, overlaps and out-of-range offsets. ReportFixture makes a temporary folder the working
 * directory and builds an analyser for a small input document. save_analyse appends four-paragraph
 * entries to 分析结果/<first six characters of the input's file name>.docx, which the tests read back
 * through open_docx and ZipReader. Further tests inject failing file operations, block the target
 * path, extend other programs' documents and rewrite a report between a record's saves.
 */
#include "analysis/report.h"
#include "analysis/text_ai_analyse.h"
#include "docx/docx_reader.h"
#include "docx/docx_report.h"
#include "docx/zip_reader.h"
#include "fixtures/corpus.h"
#include "fixtures/docx_builder.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using analysis::CorrectionReply;
using analysis::TextAIAnalyse;
using platform::ReportRun;

namespace {

// Builds a finding whose fragments are GBK byte ranges [b, e) with no wrong or right text. An
// empty correct makes correct_query the sentence itself, so the entry's correction paragraph
// repeats the sentence, as the ReportHeading expectations show.
CorrectionReply reply(const std::string& text, std::vector<std::pair<int, int>> frags, std::string correct = "")
{
    CorrectionReply r;
    r.text = text;
    for (auto [b, e] : frags) r.item.vec_fragment.push_back({b, e, "", ""});
    r.item.correct_query = correct.empty() ? text : correct;
    return r;
}

// Compares only text and red, the two fields the run tables spell out.
bool operator==(const ReportRun& a, const ReportRun& b)
{
    return a.text == b.text && a.red == b.red;
}

}  // namespace

namespace platform {
// Defined in platform so googletest finds it by argument-dependent lookup, and failure messages
// show each run as red:"…" or plain:"…".
void PrintTo(const ReportRun& r, std::ostream* os)
{
    *os << (r.red ? "red:" : "plain:") << '"' << r.text << '"';
}
}  // namespace platform

// One row of the run table: a sentence, its GBK fragments and the runs expected. PrintTo prints
// only the name, which keeps parameter dumps short.
struct RunsCase {
    const char* name;
    std::string text;
    std::vector<std::pair<int, int>> frags;
    std::vector<ReportRun> runs;
    friend void PrintTo(const RunsCase& c, std::ostream* os) { *os << c.name; }
};

class SentenceRunsTest : public testing::TestWithParam<RunsCase> {};

TEST_P(SentenceRunsTest, runsOfTheSecondParagraph)
{
    const auto& c = GetParam();
    const auto got = analysis::sentence_runs(reply(c.text, c.frags));
    // Sizes are compared first, with the whole result printed, so a missing or extra run shows in
    // full and the loop below never indexes past the shorter list.
    ASSERT_EQ(got.size(), c.runs.size()) << testing::PrintToString(got);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == c.runs[i]) << i << ": " << testing::PrintToString(got[i]);
}

// GBK offsets: 我0 们2 明4 天6 上8 午10 开12 会14 。16 (18 bytes).
const std::string meeting = "我们明天上午开会。";

// Read across the rows: a plain run comes first even when empty. An empty gap between touching
// fragments gives no run, and neither does an empty tail. The plain run after a fragment starts at
// that fragment's end, so reversed ({6, 2}) and overlapping ranges repeat text. A begin below 0
// clamps to 0 and an end past 18 clamps to 18. A begin past the end gives an empty red run.
// Offsets inside a two-byte character widen outward, so {5, 7} covers bytes 4 to 8, 明天.
INSTANTIATE_TEST_SUITE_P(
    Cases, SentenceRunsTest,
    testing::Values(
        RunsCase{"fragmentAtZero", meeting, {{0, 4}}, {{"", false}, {"我们", true}, {"明天上午开会。", false}}},
        RunsCase{"gapOfOneChineseCharacter",
                 meeting,
                 {{0, 4}, {6, 8}},
                 {{"", false}, {"我们", true}, {"明", false}, {"天", true}, {"上午开会。", false}}},
        // 我0 们2 ,4 明5 天7 上9 午11 开13 会15 。17 (19 bytes): the comma is one byte and is left out.
        RunsCase{"gapOfOneAsciiCharacter",
                 "我们,明天上午开会。",
                 {{0, 4}, {5, 9}},
                 {{"", false}, {"我们", true}, {"明天", true}, {"上午开会。", false}}},
        RunsCase{"adjacent",
                 meeting,
                 {{4, 6}, {6, 8}},
                 {{"我们", false}, {"明", true}, {"天", true}, {"上午开会。", false}}},
        RunsCase{"overlapping",
                 meeting,
                 {{4, 8}, {6, 10}},
                 {{"我们", false}, {"明天", true}, {"天上", true}, {"午开会。", false}}},
        // 我0 们2 明4 天6 开8 会10 a12 (13 bytes): a one-byte tail is left out.
        RunsCase{"oneByteTail", "我们明天开会a", {{8, 12}}, {{"我们明天", false}, {"开会", true}}},
        RunsCase{"fragmentToTheEnd", meeting, {{12, 18}}, {{"我们明天上午", false}, {"开会。", true}}},
        RunsCase{"endPastTheEnd", meeting, {{16, 40}}, {{"我们明天上午开会", false}, {"。", true}}},
        RunsCase{"beginPastTheEnd", meeting, {{30, 40}}, {{"我们明天上午开会。", false}, {"", true}}},
        RunsCase{"negativeBegin", meeting, {{-5, 2}}, {{"", false}, {"我", true}, {"们明天上午开会。", false}}},
        RunsCase{"endBeforeBegin", meeting, {{6, 2}}, {{"我们明", false}, {"", true}, {"们明天上午开会。", false}}},
        RunsCase{"offsetsInsideCharactersWidened",
                 meeting,
                 {{5, 7}},
                 {{"我们", false}, {"明天", true}, {"上午开会。", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A working folder with an input document path; reports go to ./分析结果 under it.
struct ReportFixture : testing::Test {
    // Declared before cwd because members are built in order, so the folder exists when cwd enters
    // it. They are destroyed in reverse, so cwd is gone before dir is.
    fixtures::TempDir dir;
    fixtures::ScopedCwd cwd{dir.path()};

    // Writes a one-paragraph document under the given name into the working folder and opens an
    // analyser on that relative name. The default name and 项目总结报告初稿.docx share their first six
    // characters, 项目总结报告, so both report to report_of_project.
    std::unique_ptr<TextAIAnalyse> analyser(const std::string& name = "项目总结报告终稿.docx")
    {
        fixtures::write_file(dir / name, fixtures::make_docx(fixtures::para("正文内容不重要但必须能打开。")));
        auto created = TextAIAnalyse::create(name, "", "", "", [](auto&&...) { return nullptr; });
        EXPECT_TRUE(created);
        return std::move(*created);
    }

    // Returns the report's paragraphs, or an empty list after recording the open failure. The
    // callers' size assertions then fail cleanly instead of indexing into nothing.
    static std::vector<platform::DocumentParagraph> paragraphs(const fs::path& report)
    {
        auto r = platform::open_docx(report.string());
        EXPECT_TRUE(r) << r.message();
        return r ? r->paragraphs : std::vector<platform::DocumentParagraph>{};
    }

    // Returns the raw bytes of one package entry, or an empty string when the archive or the entry
    // cannot be read. Callers compare entries byte for byte before and after a save.
    static std::string part(const fs::path& file, const std::string& name)
    {
        auto zip = platform::ZipReader::open_file(file.string());
        if (!zip) return {};
        auto data = zip->read(name);
        return data ? *data : std::string();
    }
};

// Relative to the fixture's working folder. It is the report that inputs beginning with 项目总结报告 map
// to.
const fs::path report_of_project = fs::path(u8"分析结果") / u8"项目总结报告.docx";

}  // namespace

TEST_F(ReportFixture, firstFindingCreatesTheReportWithOneEntry)
{
    auto a = analyser();
    // Fragment {8, 12} covers GBK bytes 8 to 12 of meeting, which is 上午. The XPath below expects
    // that as the single red run.
    const auto saved = a->save_analyse(reply(meeting, {{8, 12}}, "我们明天下午开会。"));
    ASSERT_TRUE(saved) << saved.message();
    ASSERT_TRUE(fs::exists(report_of_project));
    const auto ps = paragraphs(report_of_project);
    // One entry is four paragraphs: the heading 错误写法, the sentence as written, the heading 正确写法,
    // then correct_query.
    ASSERT_EQ(ps.size(), 4u);
    EXPECT_EQ(ps[0].style_name, "heading 1");
    EXPECT_EQ(ps[0].text, "错误写法");
    EXPECT_EQ(ps[1].style_name, "Normal");
    EXPECT_EQ(ps[1].text, meeting);
    EXPECT_EQ(ps[2].text, "正确写法");
    EXPECT_EQ(ps[2].style_name, "heading 1");
    EXPECT_EQ(ps[3].text, "我们明天下午开会。");

    // The red run is exactly the wrong stretch, with a colour and nothing else.
    const std::string xml = part(report_of_project, "word/document.xml");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    // Matches every run whose properties carry colour FF0000. Exactly one matches, because the
    // reply has one fragment and the plain runs around it carry no colour.
    const auto red = doc.select_nodes("//w:r[w:rPr/w:color/@w:val='FF0000']");
    ASSERT_EQ(red.size(), 1u);
    EXPECT_STREQ(red.first().node().child("w:t").child_value(), "上午");
    // Counts the children of that run's w:rPr. A count of one means the colour is its only
    // property.
    EXPECT_EQ(std::distance(red.first().node().child("w:rPr").begin(), red.first().node().child("w:rPr").end()), 1);
    // Nothing left behind but the report itself and the (hidden) lock file its writers share.
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(u8"分析结果")) left.insert(e.path().filename().string());
    // The lock file's name is a dot, the report's file name and .lock, and it stays in the folder
    // after the save.
    EXPECT_EQ(left, (std::set<std::string>{"项目总结报告.docx", ".项目总结报告.docx.lock"}));
}

TEST_F(ReportFixture, laterFindingsAndDocumentsSharingSixCharactersAppend)
{
    auto first = analyser("项目总结报告终稿.docx");
    ASSERT_TRUE(first->save_analyse(reply(meeting, {{0, 4}})));
    const auto before = paragraphs(report_of_project);
    auto second = analyser("项目总结报告初稿.docx");
    // A second analyser on another input with the same first six characters writes into the same
    // report, not a new one.
    ASSERT_TRUE(second->save_analyse(reply("第二个句子里面有错误的地方。", {{0, 2}})));
    ASSERT_TRUE(second->save_analyse(reply("第三个句子里面也有错误。", {{2, 4}})));
    const auto after = paragraphs(report_of_project);
    // Three entries of four paragraphs each. The earlier paragraphs are unchanged, and the new
    // sentences are the second paragraph of entries two and three, at indexes 5 and 9.
    ASSERT_EQ(after.size(), 12u);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].text, before[i].text);
    EXPECT_EQ(after[5].text, "第二个句子里面有错误的地方。");
    EXPECT_EQ(after[9].text, "第三个句子里面也有错误。");
}

TEST_F(ReportFixture, shortNamesKeepTheirExtensionInTheReportName)
{
    // Report names take the first six characters of the whole file name, extension included, then
    // .docx. So 季度报告.docx gives 季度报告.d.docx, and ab.docx gives ab.doc.docx.
    auto a = analyser("季度报告.docx");
    ASSERT_TRUE(a->save_analyse(reply(meeting, {{0, 2}})));
    EXPECT_TRUE(fs::exists(fs::path(u8"分析结果") / u8"季度报告.d.docx"));
    auto b = analyser("ab.docx");
    ASSERT_TRUE(b->save_analyse(reply(meeting, {{0, 2}})));
    EXPECT_TRUE(fs::exists(fs::path(u8"分析结果") / "ab.doc.docx"));
}

TEST_F(ReportFixture, reportFromAnotherProgramExtendedWithoutLosingAnything)
{
    // Skipped when the sample corpus is not present.
    SKIP_WITHOUT_CORPUS();
    struct Case {
        const char* corpus_file;
        // Tells whether the sample already defines a heading style the entries can use. Without
        // one, the styles part is allowed to change.
        bool has_heading_style;
    };
    for (const Case c :
         {Case{"poitl-zh-animal-custom-styles.docx", false}, Case{"mineru-zh-wps-heading-ids.docx", true},
          Case{"poi-no-styles-part.docx", false}, Case{"pandoc-odd-ns0-prefix.docx", false}}) {
        SCOPED_TRACE(c.corpus_file);
        fs::create_directories(u8"分析结果");
        // The sample takes the place of an existing report, so the next save has to append to it.
        fs::copy_file(fs::path(CORPUS_DIR) / c.corpus_file, report_of_project, fs::copy_options::overwrite_existing);
        // The samples are read-only; a report of the user's own is not.
        fs::permissions(report_of_project, fs::perms::owner_write, fs::perm_options::add);
        const auto old_paragraphs = paragraphs(report_of_project);
        auto old_zip = platform::ZipReader::open_file(report_of_project.string());
        ASSERT_TRUE(old_zip);
        std::map<std::string, std::string> old_parts;
        for (const auto& n : old_zip->names()) old_parts[n] = part(report_of_project, n);
        // The body and styles part names come from the package itself. Samples that store them
        // under other names are then still compared correctly below.
        const std::string main = *platform::find_main_part(*old_zip);
        const std::string styles = platform::find_styles_part(*old_zip, main);

        auto a = analyser();
        const auto saved = a->save_analyse(reply(meeting, {{4, 8}}));
        ASSERT_TRUE(saved) << saved.message();

        const auto now = paragraphs(report_of_project);
        // Exactly one entry is added after every old paragraph, and each old paragraph keeps its
        // text and style name.
        ASSERT_EQ(now.size(), old_paragraphs.size() + 4);
        for (std::size_t i = 0; i < old_paragraphs.size(); ++i) {
            EXPECT_EQ(now[i].text, old_paragraphs[i].text);
            EXPECT_EQ(now[i].style_name, old_paragraphs[i].style_name);
        }
        EXPECT_EQ(now[old_paragraphs.size()].style_name, "heading 1");
        EXPECT_EQ(now[old_paragraphs.size() + 1].text, meeting);
        for (const auto& [name, data] : old_parts) {
            // The body must change. The styles part may change only when the sample had no heading
            // style to reuse.
            if (name == main || (name == styles && !c.has_heading_style)) continue;
            // When the sample has no styles part at all, content types and relationship parts are
            // exempt too. A styles part added to the package would have to be declared there.
            if (styles.empty() && (name == "[Content_Types].xml" || name.find("_rels/") != std::string::npos)) continue;
            EXPECT_EQ(part(report_of_project, name), data) << name << " changed";
        }
        // Removed so the next sample starts from its own copy.
        fs::remove(report_of_project);
    }
}

namespace {

// File operations that fail at one chosen step.
struct FailingOps : platform::FileOps {
    // Each override fails only at its chosen step, setting errno as a system call would, and
    // otherwise defers to FileOps. The default is none, so an unset object behaves like FileOps.
    enum Step { none, at_create, at_write, at_finish, at_rename } fail_at = none;
    int create_temp(std::string& t) override
    {
        if (fail_at == at_create) {
            errno = EACCES;
            return -1;
        }
        return FileOps::create_temp(t);
    }
    bool write_all(int fd, std::string_view d) override
    {
        if (fail_at == at_write) {
            // A short write: half the bytes land, then the disk is full.
            FileOps::write_all(fd, d.substr(0, d.size() / 2));
            errno = ENOSPC;
            return false;
        }
        return FileOps::write_all(fd, d);
    }
    bool finish(int fd) override
    {
        if (fail_at == at_finish) {
            ::close(fd);
            errno = EIO;
            return false;
        }
        return FileOps::finish(fd);
    }
    bool rename(const std::string& a, const std::string& b) override
    {
        if (fail_at == at_rename) {
            errno = EBUSY;
            return false;
        }
        return FileOps::rename(a, b);
    }
};

}  // namespace

TEST_F(ReportFixture, interruptedSaveLeavesTheOldReportAndNoTemporaryFile)
{
    using platform::Status;
    // Pairs each failing step with the status append_to_report must give. A failed write and a
    // failed finish both give write_failed.
    const std::pair<FailingOps::Step, Status> steps[] = {{FailingOps::at_create, Status::temp_not_created},
                                                         {FailingOps::at_write, Status::write_failed},
                                                         {FailingOps::at_finish, Status::write_failed},
                                                         {FailingOps::at_rename, Status::replace_failed}};
    const std::vector<platform::ReportParagraph> entry = analysis::entry_paragraphs(reply(meeting, {{0, 2}}));
    for (const auto& [step, status] : steps) {
        SCOPED_TRACE(step);
        fs::remove_all(u8"分析结果");
        fs::create_directories(u8"分析结果");
        // A first, unhindered append builds the report whose bytes must survive the failing one.
        ASSERT_TRUE(platform::append_to_report(report_of_project.string(), entry));
        const std::string old_bytes = fixtures::read_file(report_of_project);

        FailingOps ops;
        ops.fail_at = step;
        // Appends the same entry again through the injected operations, which make it fail at the
        // chosen step.
        const auto failed = platform::append_to_report(report_of_project.string(), entry, ops);
        EXPECT_EQ(failed.status(), status);
        // Whichever step failed, the report keeps its old bytes.
        EXPECT_EQ(fixtures::read_file(report_of_project), old_bytes);
        std::set<std::string> left;
        for (const auto& e : fs::directory_iterator(u8"分析结果")) left.insert(e.path().filename().string());
        // Only the report and its lock file may remain. A temporary file left by any step would
        // show up here as a third name.
        EXPECT_EQ(left, (std::set<std::string>{"项目总结报告.docx", ".项目总结报告.docx.lock"}))
            << "temporary file left";
    }
}

TEST_F(ReportFixture, unwritableLocationsNeverLoseTheOldFile)
{
    using platform::Status;
    // One report object is reused for every situation below. Each refused append must leave it
    // able to write once the path is usable again.
    auto report = analysis::report_file(report_of_project.string());
    const std::vector<CorrectionReply> finding = {reply(meeting, {{0, 2}})};
    // A folder where the report should be.
    fs::create_directories(report_of_project);
    // A folder at the report path gives report_is_folder and is left in place.
    EXPECT_EQ(report->append(finding).status(), Status::report_is_folder);
    EXPECT_TRUE(fs::is_directory(report_of_project));
    fs::remove(report_of_project);

    // An existing report that is not a document: never overwritten.
    fixtures::write_file(report_of_project, "这不是Word文档");
    const auto refused = report->append(finding);
    EXPECT_EQ(refused.status(), Status::report_unreadable);
    // failure().cause carries the underlying reason, here that the bytes are not a zip archive.
    EXPECT_EQ(refused.failure().cause, Status::not_zip);
    EXPECT_EQ(fixtures::read_file(report_of_project), "这不是Word文档");
    fs::remove(report_of_project);

    // A file where the report folder should be.
    fs::remove_all(u8"分析结果");
    fixtures::write_file(u8"分析结果", "x");
    // Only the failure itself is checked here, and the blocking file must keep its content.
    EXPECT_FALSE(report->append(finding));
    EXPECT_EQ(fixtures::read_file(u8"分析结果"), "x");
    fs::remove(u8"分析结果");

#ifndef _WIN32
    // A read-only folder (only meaningful when not running as root, who may write anywhere; Windows' read-only
    // mark on a folder does not keep files out of it).
    if (::geteuid() != 0) {
        fs::create_directories(u8"分析结果");
        // The folder allows read and search but not write. The temporary file is created in the
        // report's folder, so the append fails at create_temp.
        fs::permissions(u8"分析结果", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(report->append(finding).status(), Status::temp_not_created);
        // Restoring full permissions lets the next append write and lets the temporary folder be
        // deleted afterwards.
        fs::permissions(u8"分析结果", fs::perms::owner_all);
    }
#endif
    // None of the earlier attempts wrote anything, so this first successful append yields one
    // entry of four paragraphs.
    const auto ok = report->append(finding);
    EXPECT_TRUE(ok) << ok.message();
    EXPECT_EQ(paragraphs(report_of_project).size(), 4u);
}

TEST_F(ReportFixture, reportOpensInLibreOffice)
{
#ifdef _WIN32
    GTEST_SKIP() << "LibreOffice is run on Linux only";
#endif
    if (std::system("command -v soffice > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed; make test installs libreoffice-writer";
    auto a = analyser();
    ASSERT_TRUE(a->save_analyse(reply(meeting, {{8, 12}}, "我们明天下午开会。")));
    ASSERT_TRUE(a->save_analyse(reply("第二个句子里面有错误的地方。", {{0, 2}}, "第二个句子里面有错误的地方！")));
    // Runs from the temporary folder with HOME pointed there, so soffice keeps its profile inside
    // it. The report is converted to plain text in out/.
    const std::string cmd = "cd '" + dir.path().string() + "' && HOME='" + dir.path().string() +
                            "' soffice --headless --norestore --convert-to txt:Text --outdir out '" +
                            report_of_project.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string text = fixtures::read_file(dir / "out" / u8"项目总结报告.txt");
    // The expected lines must appear in this order, because each search starts just past the
    // previous match.
    std::size_t at = 0;
    for (const char* expected : {"错误写法", "我们明天上午开会。", "正确写法", "我们明天下午开会。", "错误写法",
                                 "第二个句子里面有错误的地方。", "正确写法", "第二个句子里面有错误的地方！"}) {
        at = text.find(expected, at);
        ASSERT_NE(at, std::string::npos) << expected << " missing from:\n" << text;
        at += std::strlen(expected);
    }
}

// A document's own report gets its heading in front of its first entry, replacing the one it had; the entries
// stay as they were. A missing or emptied report gets none (a heading alone is no report), and a read-only one
// is left as it is.
TEST(ReportHeading, replacesWhatStandsBeforeTheFirstEntryAndNothingElse)
{
    fixtures::TempDir dir;
    const std::string path = (dir / u8"甲_检测报告.docx").string();
    // Returns the texts of the report's paragraphs, or nothing when the report cannot be opened.
    const auto texts = [&] {
        std::vector<std::string> out;
        if (const auto r = platform::open_docx(path))
            for (const auto& p : r->paragraphs) out.push_back(p.text);
        return out;
    };
    // Builds a two-paragraph header. Its second line ("一", "二", "三") shows which call last wrote
    // it.
    const auto heading = [](const std::string& line) {
        return std::vector<platform::ReportParagraph>{{true, {{"检测报告：甲.docx", false}}}, {false, {{line, false}}}};
    };

    // With no report yet, the call succeeds and creates no file.
    EXPECT_TRUE(platform::set_report_header(path, heading("一")));
    EXPECT_FALSE(fs::exists(fixtures::u8path(path)));
    fixtures::write_file(path, "");
    // An empty file stays empty, because a header alone is not written into a report that has no
    // entries.
    EXPECT_TRUE(platform::set_report_header(path, heading("一")));
    EXPECT_EQ(fs::file_size(fixtures::u8path(path)), 0u);
    fs::remove(fixtures::u8path(path));

    ASSERT_TRUE(platform::append_new_entries(path, {analysis::entry_paragraphs(reply("第一句有一个错字。", {{0, 2}}))}));
    ASSERT_TRUE(platform::set_report_header(path, heading("一")));
    ASSERT_TRUE(platform::append_new_entries(path, {analysis::entry_paragraphs(reply("第二句也有错字。", {{0, 2}}))}));
    ASSERT_TRUE(platform::set_report_header(path, heading("二")));
    // The header was set after the first entry and again after the second. Only the second header
    // is left, placed before both entries with none between them. Corrections repeat the sentences
    // because reply was given no correct query.
    EXPECT_EQ(texts(), (std::vector<std::string>{"检测报告：甲.docx", "二", "错误写法", "第一句有一个错字。", "正确写法",
                                                 "第一句有一个错字。", "错误写法", "第二句也有错字。", "正确写法",
                                                 "第二句也有错字。"}));

    const std::string before = fixtures::read_file(path);
    fs::permissions(fixtures::u8path(path), fs::perms::owner_read);
    const platform::Outcome refused = platform::set_report_header(path, heading("三"));
    // A read-only report is refused with report_read_only and keeps every byte it had.
    EXPECT_EQ(refused.status(), platform::Status::report_read_only);
    EXPECT_EQ(fixtures::read_file(path), before);
}

namespace {

// The sentence and correction of every entry of a report, in order.
std::vector<std::pair<std::string, std::string>> entries_of(const fs::path& report)
{
    std::vector<std::pair<std::string, std::string>> out;
    const auto r = platform::open_docx(report.string());
    if (!r) return out;
    // Steps through the paragraphs four at a time, taking the sentence at offset 1 and the
    // correction at offset 3. It reads the report as entries only, and a trailing partial entry is
    // dropped.
    for (std::size_t i = 0; i + 3 < r->paragraphs.size(); i += 4)
        out.emplace_back(r->paragraphs[i + 1].text, r->paragraphs[i + 3].text);
    return out;
}

}  // namespace

// A report that is its own record keeps what it holds between saves, and reads the file again whenever it is
// no longer the file it wrote: whatever happened to it in between, every finding is in it once.
TEST_F(ReportFixture, aRecordTakesInWhatHappenedToTheReportBetweenItsSaves)
{
    const fs::path path = fs::path(u8"分析结果") / u8"记录.docx";
    const CorrectionReply first = reply("第一句话里有错误。", {{0, 4}}, "第一句话里没有错误。");
    const CorrectionReply mine = reply("第二句话里有错误。", {{0, 4}}, "第二句话里没有错误。");
    const CorrectionReply theirs = reply("第三句话里有错误。", {{0, 4}}, "第三句话里没有错误。");
    // Builds an entry the way entries_of reads it: the sentence and its correction.
    const auto entry = [](const CorrectionReply& r) { return std::pair(r.text, r.item.correct_query); };
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        bool held_before;  // the report holds the record's next finding before the record saves it
        std::vector<std::pair<std::string, std::string>> after;  // the report after the record's second save
    };
    // held_before is true only where another writer saved mine itself. That is the only case where
    // the record can see mine before its own save, and only by reading the report again.
    const Case cases[] = {
        {"another writer saved the same finding",
         [&] { ASSERT_TRUE(analysis::report_record(path)->append({mine})); },
         true,
         {entry(first), entry(mine)}},
        {"another writer saved another finding",
         [&] { ASSERT_TRUE(analysis::report_record(path)->append({theirs})); },
         false,
         {entry(first), entry(theirs), entry(mine)}},
        {"the report was removed", [&] { fs::remove(path); }, false, {entry(mine)}},
        {"the report was emptied", [&] { fixtures::write_file(path, ""); }, false, {entry(mine)}},
        // Written over in place, keeping the file's identity, as a word processor may save it.
        {"the report was saved over in place",
         [&] {
             // A report holding first and theirs is made elsewhere. Its bytes are then written
             // through a truncating stream into path, so the file keeps its identity but holds
             // different contents.
             ASSERT_TRUE(analysis::report_record("elsewhere.docx")->append({first, theirs}));
             std::ofstream(path, std::ios::binary | std::ios::trunc) << fixtures::read_file("elsewhere.docx");
             fs::remove("elsewhere.docx");
         },
         false,
         {entry(first), entry(theirs), entry(mine)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(u8"分析结果");
        // A new record is made for each case after the folder is cleared, so nothing carries over
        // from the previous case.
        const auto record = analysis::report_record(path);
        ASSERT_TRUE(record->append({first}));
        // Before the other writer acts, the record knows only first.
        ASSERT_FALSE(record->holds(mine));
        c.meanwhile();
        EXPECT_EQ(record->holds(mine), c.held_before) << "the record does not see what the report now holds";
        // Where the report already held mine, this append must not add it again: each expected
        // list has it once.
        ASSERT_TRUE(record->append({mine}));
        EXPECT_EQ(entries_of(path), c.after);
        EXPECT_TRUE(record->holds(mine));
        // Saved again, nothing is added twice.
        ASSERT_TRUE(record->append({mine}));
        EXPECT_EQ(entries_of(path), c.after);
    }
}

// Entries go at the end of the body, before its section properties, whatever processing instructions the
// report carries there (a writer may mark places in a part the same way).
TEST_F(ReportFixture, entriesGoBeforeTheSectionPropertiesWhateverTheBodyHolds)
{
    // Each pair gives the instructions to insert after the section properties and the order in
    // which they must still follow them afterwards.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"<?cwx-append-here?>", {"?cwx-append-here"}},
        {"<?cwx-append-here-2?><?cwx-append-here?>", {"?cwx-append-here-2", "?cwx-append-here"}},
    };
    for (const auto& [pi, kept] : cases) {
        SCOPED_TRACE(pi);
        fs::create_directories(u8"分析结果");
        // The instructions after the body's closing section properties.
        std::string xml = fixtures::document_xml(fixtures::para("旧的段落。"));
        // rfind places the instructions just before </w:body>, which is after the section
        // properties that close the body.
        xml.insert(xml.rfind("</w:body>"), pi);
        std::vector<fixtures::Part> parts;
        // Starts from the empty package make_docx builds and swaps in only its body part.
        for (auto& [name, data] : fixtures::parts_of(fixtures::make_docx("")))
            parts.push_back({name, name == "word/document.xml" ? xml : data});
        fixtures::write_file(report_of_project, fixtures::make_zip(parts));
        auto a = analyser();
        ASSERT_TRUE(a->save_analyse(reply(meeting, {{4, 8}})));
        pugi::xml_document doc;
        // parse_full keeps processing instructions as nodes. pugixml's default parsing drops them,
        // and the order check would not see them.
        ASSERT_TRUE(doc.load_string(part(report_of_project, "word/document.xml").c_str(), pugi::parse_full));
        std::vector<std::string> order;
        for (auto n = doc.child("w:document").child("w:body").first_child(); n; n = n.next_sibling())
            order.push_back(n.type() == pugi::node_pi ? std::string("?") + n.name() : std::string(n.name()));
        // Expects the old paragraph, the new entry's four paragraphs, the section properties, then
        // the instructions unchanged.
        std::vector<std::string> expected = {"w:p", "w:p", "w:p", "w:p", "w:p", "w:sectPr"};
        expected.insert(expected.end(), kept.begin(), kept.end());
        EXPECT_EQ(order, expected);
        fs::remove(report_of_project);
    }
}
