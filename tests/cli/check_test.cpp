// chengwenxia-cli check and config, run as a separate process against the fake service.
#include "docx/docx_reader.h"
#include "docx/zip_reader.h"
#include "fakes/fake_ecnet.h"
#include "fixtures/docx_builder.h"
#include "fixtures/named_pipe.h"
#include "platform/file_system.h"
#include "run_cli.h"
#include "settings/config_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using cli_test::run;
using fakes::Answer;
using fakes::FakeEcnet;

namespace {

const std::string s1 = "第一句话写得很好没有任何问题。";
const std::string s2 = "我们明天上午在三楼会议室开会。";
const std::string s3 = "第三句话也写得很好没有问题。";

struct CheckFixture : testing::Test {
    fixtures::TempDir dir;
    FakeEcnet fake;
    std::string creds =
        "CHENGWENXIA_APP_ID=1234 CHENGWENXIA_API_KEY=good-api-key CHENGWENXIA_SECRET_KEY=good-secret-key";
    CheckFixture() { fixtures::write_file(dir / u8"纪要.docx", fixtures::make_docx(fixtures::para(s1 + s2 + s3))); }
    std::string args(const std::string& extra = "")
    {
        return "check --interval 0 --endpoint " + fake.base() + " " + extra + " 纪要.docx";
    }
};

}  // namespace

TEST_F(CheckFixture, checksWritesTheReportAndSummarises)
{
    fake.script(s2, Answer{.fragments = {{8, 12, "上午", "下午"}}});
    const auto o = run(dir.path(), creds, args());
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find(s1 + "\n"), std::string::npos);
    EXPECT_NE(o.out.find("ori_frag: 上午"), std::string::npos);
    EXPECT_NE(o.err.find("findings: 1"), std::string::npos) << o.err;
    EXPECT_EQ(fake.ecnet_requests().size(), 3u);
    auto report = platform::open_docx((dir / u8"分析结果" / u8"纪要.doc.docx").string());
    ASSERT_TRUE(report) << report.message();
    EXPECT_EQ(report->paragraphs.size(), 4u);
    EXPECT_EQ(o.out.find("good-secret-key"), std::string::npos);
    EXPECT_EQ(o.err.find("good-secret-key"), std::string::npos);
}

TEST_F(CheckFixture, exitCodesTellWhatWentWrong)
{
    fake.default_answer(Answer{.kind = Answer::Kind::http_500});
    EXPECT_EQ(run(dir.path(), creds, args()).code, 3);
    const auto refused =
        run(dir.path(), "CHENGWENXIA_APP_ID=1234 CHENGWENXIA_API_KEY=wrong CHENGWENXIA_SECRET_KEY=x", args());
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("鉴权失败"), std::string::npos);
    EXPECT_EQ(run(dir.path(), "", args("--engine service")).code, 1);  // the service asked for, no credentials
    EXPECT_EQ(run(dir.path(), creds, "check --interval 0 --endpoint " + fake.base() + " 不存在.docx").code, 1);
    EXPECT_EQ(run(dir.path(), creds, "check --interval abc 纪要.docx").code, 2);
    EXPECT_EQ(run(dir.path(), creds, "check").code, 2);
}

TEST_F(CheckFixture, usedUpQuotaStopsTheCheckKeepsTheReportAndExitsWith3)
{
    fixtures::write_file(dir / u8"另一份.docx", fixtures::make_docx(fixtures::para("另一份文档的句子写得也很好。")));
    fake.script(s1, Answer{.fragments = {{0, 4, "第一", "第壹"}}});
    fake.script(s2,
                Answer{.kind = Answer::Kind::error_code, .code = 17, .msg = "Open api daily request limit reached"});
    const auto o = run(dir.path(), creds, "check --interval 0 --endpoint " + fake.base() + " 纪要.docx 另一份.docx");
    EXPECT_EQ(o.code, 3) << o.err;
    std::vector<std::string> sent;
    for (const auto& r : fake.ecnet_requests()) sent.push_back(r.text);
    EXPECT_EQ(sent, (std::vector<std::string>{s1, s2}));  // nothing after the quota ran out, in no document
    EXPECT_NE(o.err.find("纪要.docx: 今日调用次数已用完（日配额超限）\n纪要.docx: 检测已停止，还有2句没有检测\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("还有1个文档没有检测"), std::string::npos) << o.err;
    auto report = platform::open_docx((dir / u8"分析结果" / u8"纪要.doc.docx").string());
    ASSERT_TRUE(report) << report.message();
    EXPECT_EQ(report->paragraphs.size(), 4u);
}

TEST_F(CheckFixture, settingsFileSuppliesCredentialsAndConfigShowsThem)
{
    const auto missing = run(dir.path(), "", "config");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("info.pkl"), std::string::npos);

    // A file that carries the secret key itself, as older versions wrote.
    std::string bytes = settings::encode_config({"1234", "good-api-key", std::nullopt, false});
    const std::string split = std::string("\x58\x0a\x00\x00\x00", 5) + "split_type";
    const std::string secret = std::string("\x58\x0a\x00\x00\x00", 5) + "secret_key" + "\x71\x05" +
                               std::string("\x58\x0f\x00\x00\x00", 5) + "good-secret-key" + "\x71\x06";
    bytes.insert(bytes.find(split), secret);
    fixtures::write_file(dir / "info.pkl", bytes);
    const auto shown = run(dir.path(), "", "config");
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(shown.out, "app_id: 1234\napi_key: good-api-key\nsecret_key: set (15 characters)\nsplit_type: false\n");
    EXPECT_EQ(run(dir.path(), "", args()).code, 0);
    EXPECT_EQ(fake.ecnet_requests().size(), 3u);
}

// The workbench's settings are read as well: its pair comes before info.pkl's, the secret from the environment.
TEST_F(CheckFixture, workbenchSettingsSupplyThePairBeforeInfoPkl)
{
    fs::create_directories(dir / "config" / "chengwenxia");
    fixtures::write_file(dir / "config" / "chengwenxia" / "workbench.ini",
                         "[check]\nengine=local\n\n[service]\napp_id=1234\napi_key=good-api-key\n");
    fixtures::write_file(dir / "info.pkl", settings::encode_config({"1234", "wrong-api-key", std::nullopt, false}));
    const auto o = run(dir.path(), "CHENGWENXIA_SECRET_KEY=good-secret-key", args("--engine service"));
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(fake.ecnet_requests().size(), 3u);

    // Without a secret anywhere, the service is not asked and the reason is given.
    const auto without = run(dir.path(), "", args("--engine service"));
    EXPECT_EQ(without.code, 1);
    EXPECT_NE(without.err.find("SECRET_KEY"), std::string::npos) << without.err;
    EXPECT_EQ(fake.ecnet_requests().size(), 3u);
}

// --export hands the findings of every document on as one table; a name it cannot write is refused at once.
TEST(CliExport, findingsOfEveryDocumentGoIntoOneTable)
{
    fixtures::TempDir dir;
    fixtures::write_file(dir / u8"一.docx", fixtures::make_docx(fixtures::para("我们要再接再励，争取更大的胜利和新的成绩。")));
    fixtures::write_file(dir / u8"二.docx", fixtures::make_docx(fixtures::para("今天我们讨论了项目的进度安排。") +
                                                            fixtures::para("大家一定要再接再励，把工作做好。")));
    const auto o = run(dir.path(), "", "check --engine local --export 结果.csv 一.docx 二.docx");
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string table = fixtures::read_file(dir / u8"结果.csv");
    EXPECT_EQ(table.rfind("\xEF\xBB\xBF文档,段落序号,句子,错误写法,建议写法,来源,依据\r\n", 0), 0u) << table;
    EXPECT_NE(table.find("\r\n一.docx,1,我们要再接再励，争取更大的胜利和新的成绩。,再接再励,再接再厉,"), std::string::npos)
        << table;
    EXPECT_NE(table.find("\r\n二.docx,2,大家一定要再接再励，把工作做好。,再接再励,再接再厉,"), std::string::npos) << table;

    const auto refused = run(dir.path(), "", "check --engine local --export 结果.txt 一.docx");
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find(".xlsx or .csv"), std::string::npos) << refused.err;
}

TEST(CliSplit, oneSentencePerLineWithBreaksAndBackslashesEscaped)
{
    fixtures::TempDir dir;
    // A sentence holding a line break (w:br) and a backslash, then a plain one.
    const std::string body =
        "<w:p><w:r><w:t>第一行写到这里为止</w:t><w:br/><w:t>第二行路径C:\\temp里有东西。</w:t></w:r>"
        "<w:r><w:t>第二句话写得很好没有任何问题。</w:t></w:r></w:p>";
    fixtures::write_file(dir / "d.docx", fixtures::make_docx(body));
    const auto o = run(dir.path(), "", "split d.docx");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "第一行写到这里为止\\n第二行路径C:\\\\temp里有东西。\n第二句话写得很好没有任何问题。\n");
}

TEST_F(CheckFixture, twoRunsWritingOneReportLoseNoEntry)
{
    // Both names start with the same six characters, so both runs write 分析结果/项目总结报告.docx.
    auto sentences_of = [](const std::string& tag) {
        std::vector<std::string> out;
        for (int i = 0; i < 30; ++i) out.push_back(tag + "第" + std::to_string(i) + "句里面有一个错别字。");
        return out;
    };
    for (const std::string tag : {"初稿", "终稿"}) {
        std::string body;
        for (const auto& s : sentences_of(tag)) body += fixtures::para(s);
        fixtures::write_file(dir / ("项目总结报告" + tag + ".docx"), fixtures::make_docx(body));
    }
    fake.default_answer(Answer{.fragments = {{0, 4, "", ""}}});
    const std::string base = "check --interval 0 --endpoint " + fake.base() + " ";
    auto first = cli_test::start(dir.path(), creds, base + "项目总结报告初稿.docx");
    auto second = cli_test::start(dir.path(), creds, base + "项目总结报告终稿.docx");
    for (auto* p : {&first, &second}) {
        const auto o = p->wait();
        EXPECT_EQ(o.code, 0) << o.out << o.err;
    }
    const auto report = platform::open_docx((dir / u8"分析结果" / u8"项目总结报告.docx").string());
    ASSERT_TRUE(report) << report.message();
    std::multiset<std::string> texts;
    for (const auto& p : report->paragraphs) texts.insert(p.text);
    EXPECT_EQ(texts.count("错误写法"), 60u);
    for (const std::string tag : {"初稿", "终稿"})
        for (const auto& s : sentences_of(tag)) EXPECT_GE(texts.count(s), 1u) << s << " lost";
}

TEST_F(CheckFixture, aNamedPipeForTheSettingsFileIsRefusedAtOnce)
{
    fixtures::NamedPipe pipe(dir / "info.pkl");
    if (!fixtures::NamedPipe::possible) GTEST_SKIP() << fixtures::NamedPipe::why_not;
    ASSERT_TRUE(pipe.made());
    for (const std::string& command : {std::string("config"), args()}) {
        SCOPED_TRACE(command);
        const auto o = run(dir.path(), "", command);
        EXPECT_EQ(o.code, 1);
        EXPECT_NE(o.err.find("这不是一个普通文件"), std::string::npos) << o.err;
    }
    EXPECT_FALSE(pipe.released()) << "the settings file was waited on";
}

TEST_F(CheckFixture, ctrlCKeepsWhatWasWrittenAndExits130)
{
#ifdef _WIN32
    GTEST_SKIP() << "a test cannot press Ctrl+C in another program's console on Windows";
#endif
    fake.script(s1, Answer{.fragments = {{0, 4, "第一", "第一"}}});
    // The pause after the first sentence is long; the interrupt comes during it.
    const auto o = run(dir.path(), creds,
                       "--preserve-status -s INT 2 " + std::string(CLI_PATH) + " check --interval 60 --endpoint " +
                           fake.base() + " 纪要.docx",
                       "timeout");
    EXPECT_EQ(o.code, 130) << o.err;
    EXPECT_NE(o.err.find("已取消"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("findings: 1"), std::string::npos) << o.err;
    EXPECT_EQ(fake.ecnet_requests().size(), 1u);
    const auto report = platform::open_docx((dir / u8"分析结果" / u8"纪要.doc.docx").string());
    ASSERT_TRUE(report) << report.message();
}

TEST(CliOptions, doubleDashEndsTheOptions)
{
    fixtures::TempDir dir;
    fixtures::write_file(dir / u8"-草稿.docx", fixtures::make_docx(fixtures::para(s1)));
    const auto split = run(dir.path(), "", "split -- -草稿.docx");
    EXPECT_EQ(split.code, 0) << split.err;
    EXPECT_EQ(split.out, s1 + "\n");
    EXPECT_EQ(run(dir.path(), "", "split -草稿.docx").code, 2);      // without it, an unknown option
    EXPECT_EQ(run(dir.path(), "", "split -- --semicolon").code, 1);  // a file of that name, which is missing
}

TEST_F(CheckFixture, reviewWritesACopyWithTheFindingsMadeFromTheOriginalEachTime)
{
    fake.script(s2, Answer{.fragments = {{8, 12, "上午", "下午"}}, .correct_query = "我们明天下午在三楼会议室开会。"});
    const std::string original = fixtures::read_file(dir / u8"纪要.docx");
    const fs::path copy = dir / u8"分析结果" / u8"纪要_校对.docx";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto o = run(dir.path(), creds, args("--review"));
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_NE(o.err.find("校对稿"), std::string::npos) << o.err;
        const auto reviewed = platform::open_docx(copy.string());
        ASSERT_TRUE(reviewed) << reviewed.message();
        // Accepting the change gives the corrected text; a second run marks the original again, not the copy.
        ASSERT_EQ(reviewed->paragraphs.size(), 1u);
        EXPECT_EQ(reviewed->paragraphs[0].text, s1 + "我们明天下午在三楼会议室开会。" + s3);
        auto zip = platform::ZipReader::open_file(copy.string());
        ASSERT_TRUE(zip);
        const auto comments = zip->read("word/comments.xml");
        ASSERT_TRUE(comments);
        std::size_t count = 0;
        for (auto at = comments->find("<w:comment "); at != std::string::npos;
             at = comments->find("<w:comment ", at + 1))
            ++count;
        EXPECT_EQ(count, 1u) << *comments;
    }
    EXPECT_EQ(fixtures::read_file(dir / u8"纪要.docx"), original);

    // No findings (asked afresh, not taken from the results store), no copy.
    fs::remove(copy);
    fake.script(s2, Answer{});
    EXPECT_EQ(run(dir.path(), creds, args("--review --fresh")).code, 0);
    EXPECT_FALSE(fs::exists(copy));
}

// The built-in checker: sentences from a document with a slip, a spanning quotation and a known product name.
struct LocalCheckFixture : testing::Test {
    fixtures::TempDir dir;
    FakeEcnet fake;
    const std::string slip = "项目管理文件的的编制工作由我们负责。";
    const std::string quoted = "他说：“我们明天开会。”然后大家就散了。";
    const std::string product = "我们与了了科技公司签订了合同。";
    const std::string typo = "请把澄文盒安装在三楼会议室里。";
    std::string creds =
        "CHENGWENXIA_APP_ID=1234 CHENGWENXIA_API_KEY=good-api-key CHENGWENXIA_SECRET_KEY=good-secret-key";
    LocalCheckFixture()
    {
        fixtures::write_file(dir / u8"纪要.docx", fixtures::make_docx(fixtures::para(slip) + fixtures::para(quoted) +
                                                                    fixtures::para(product) + fixtures::para(typo)));
        fs::create_directories(dir / "config" / "chengwenxia");
    }
    std::vector<std::string> red_texts() const
    {
        std::vector<std::string> out;
        const auto report = platform::open_docx((dir / u8"分析结果" / u8"纪要.doc.docx").string());
        if (report)
            for (std::size_t i = 1; i < report->paragraphs.size(); i += 4) out.push_back(report->paragraphs[i].text);
        return out;
    }
};

TEST_F(LocalCheckFixture, localNeedsNoCredentialsAsksNoServiceAndDoesNotPause)
{
    // An hour's pause would hold the run: it applies to service requests only.
    const auto o =
        run(dir.path(), creds, "check --engine local --interval 3600 --endpoint " + fake.base() + " 纪要.docx");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(o.err.find("只运行了内置检查"), std::string::npos) << "asked for, so not announced";
    // The slip and the doubled characters of the product name; the quotation over two sentences is paired.
    EXPECT_NE(o.out.find("ori_frag: 的的, correct_frag: 的"), std::string::npos) << o.out;
    EXPECT_EQ(red_texts(), (std::vector<std::string>{slip, product}));
}

TEST_F(LocalCheckFixture, withNothingConfiguredTheBuiltInCheckerRunsAndSaysSo)
{
    const auto o = run(dir.path(), "", "check 纪要.docx");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.err.find(platform::describe(platform::Status::service_not_configured)), std::string::npos) << o.err;
    EXPECT_EQ(red_texts().size(), 2u);
}

TEST_F(LocalCheckFixture, theUsersPairsAndKnownWordsApplyAndTheirBadLinesAreNamed)
{
    fixtures::write_file(dir / "config" / "chengwenxia" / "typos.txt", "澄文盒\t澄文匣\n这一行没有制表符\n");
    fixtures::write_file(dir / "config" / "chengwenxia" / "known-words.txt", "了了科技\n");
    const auto o = run(dir.path(), "", "check --engine local 纪要.docx");
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string typos_path = platform::utf8_from_path(dir / "config" / "chengwenxia" / "typos.txt");
    EXPECT_NE(o.err.find(typos_path + ":2: " + platform::describe(platform::Status::word_line_no_tab)),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.out.find("ori_frag: 澄文盒, correct_frag: 澄文匣"), std::string::npos) << o.out;
    EXPECT_EQ(red_texts(), (std::vector<std::string>{slip, typo}));

    // Files named on the command line replace the default ones; one that is missing stops the check.
    fixtures::write_file(dir / "mine.txt", "文件的的编制\n");
    const auto named = run(dir.path(), "", "check --engine local --known-words mine.txt 纪要.docx");
    EXPECT_EQ(named.code, 0) << named.err;
    EXPECT_EQ(named.out.find("ori_frag: 的的"), std::string::npos);
    const auto missing = run(dir.path(), "", "check --engine local --typos absent.txt 纪要.docx");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("absent.txt: " + platform::describe(platform::Status::file_not_found)),
              std::string::npos)
        << missing.err;
}

TEST_F(LocalCheckFixture, bothMergesTheServicesFindingsWithTheBuiltInCheckers)
{
    // 项目管理 [0,8) 文件 [8,12) 的的 [12,16)
    fake.script(slip, Answer{.fragments = {{0, 8, "项目管理", "项目监管"}, {12, 14, "的", "地"}}});
    const auto o = run(dir.path(), creds, "check --engine both --interval 0 --endpoint " + fake.base() + " 纪要.docx");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(fake.ecnet_requests().size(), 4u);
    // The service's fragment wins over the built-in checker's overlapping 的的; the product name is still found.
    EXPECT_NE(o.out.find("ori_frag: 项目管理"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("ori_frag: 的的"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("ori_frag: 了了"), std::string::npos) << o.out;
    EXPECT_EQ(red_texts(), (std::vector<std::string>{slip, product}));

    // The service down: a sentence answered only in part counts as failed and nothing of it is written, so the
    // report holds no half answer that a later whole one would add to.
    fs::remove_all(dir / u8"分析结果");
    fake.stop();
    const auto down =
        run(dir.path(), creds, "check --engine both --fresh --interval 0 --endpoint " + fake.base() + " 纪要.docx");
    EXPECT_EQ(down.code, 3) << down.err;
    EXPECT_NE(down.err.find("failed requests: 4"), std::string::npos) << down.err;
    EXPECT_NE(down.err.find("findings: 0"), std::string::npos) << down.err;
    EXPECT_FALSE(fs::exists(dir / u8"分析结果" / u8"纪要.doc.docx"));
}

TEST(CliWords, showsWhereTheFilesAreAndNamesEveryBadLine)
{
    fixtures::TempDir dir;
    const auto empty = run(dir.path(), "", "words");
    EXPECT_EQ(empty.code, 0) << empty.err;
    // The path as the system writes it (backslashes on Windows).
    EXPECT_NE(empty.out.find(platform::path_as_shown(platform::utf8_from_path(dir / "config" / "chengwenxia" / "typos.txt"))),
              std::string::npos)
        << empty.out;
    EXPECT_NE(empty.out.find("不存在 missing"), std::string::npos) << empty.out;

    fs::create_directories(dir / "config" / "chengwenxia");
    fixtures::write_file(dir / "config" / "chengwenxia" / "typos.txt", "按装\t安装\n的\t地\n帐号\t账号\n");
    fixtures::write_file(dir / "words.txt", "澄文匣\n\n澄文匣\n");
    const auto shown = run(dir.path(), "", "words --known-words words.txt");
    EXPECT_EQ(shown.code, 1);
    EXPECT_NE(shown.out.find("存在 exists, 2 条 entries, 1 行有误 lines not used"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("words.txt\n  存在 exists, 1 条 entries, 1 行有误"), std::string::npos) << shown.out;
    const std::string typos_path = platform::utf8_from_path(dir / "config" / "chengwenxia" / "typos.txt");
    EXPECT_NE(shown.err.find(typos_path + ":2: 错误写法“的”只有一个字"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("words.txt:3: “澄文匣”与第1行重复"), std::string::npos) << shown.err;
    EXPECT_EQ(run(dir.path(), "", "words --typos").code, 2);
}

// The word lists only filter what the checkers found: a change re-sends nothing and re-writes nothing the
// report holds; what it changes is which findings a report gains.
TEST_F(LocalCheckFixture, aWordListChangeReSendsAndReWritesNothing)
{
    const std::string check = "check --engine both --interval 0 --endpoint " + fake.base() + " 纪要.docx";
    ASSERT_EQ(run(dir.path(), creds, check).code, 0);
    const std::size_t requests = fake.ecnet_requests().size();
    const auto entries = red_texts();
    ASSERT_FALSE(entries.empty());

    fs::create_directories(dir / "config" / "chengwenxia");
    fixtures::write_file(dir / "config" / "chengwenxia" / "known-words.txt", "与本文无关的词\n");
    fixtures::write_file(dir / "config" / "chengwenxia" / "typos.txt", "无关错词\t无关正词\n");
    const auto changed = run(dir.path(), creds, check);
    EXPECT_EQ(changed.code, 0) << changed.err;
    EXPECT_EQ(fake.ecnet_requests().size(), requests) << "a list change sent sentences again";
    EXPECT_EQ(red_texts(), entries) << "a list change wrote entries again";

    // Switching the engine: the service's recorded answers serve, the report gains nothing it holds.
    const auto local = run(dir.path(), creds, "check --engine local 纪要.docx");
    EXPECT_EQ(local.code, 0) << local.err;
    const auto service = run(dir.path(), creds, "check --engine service --interval 0 --endpoint " + fake.base() +
                                                    " 纪要.docx");
    EXPECT_EQ(service.code, 0) << service.err;
    EXPECT_EQ(fake.ecnet_requests().size(), requests);
    EXPECT_EQ(red_texts(), entries);
}

// --report-name full: each document its own report, named after its whole name, opening with its heading; the
// default keeps the name of its first six characters, shared by both drafts.
TEST_F(LocalCheckFixture, fullReportNamesGiveEachDocumentItsOwnReportOpeningWithItsHeading)
{
    fs::copy_file(dir / u8"纪要.docx", dir / u8"项目总结报告初稿.docx");
    fs::copy_file(dir / u8"纪要.docx", dir / u8"项目总结报告终稿.docx");
    const auto o =
        run(dir.path(), "", "check --engine local --report-name full 项目总结报告初稿.docx 项目总结报告终稿.docx");
    EXPECT_EQ(o.code, 0) << o.err;
    for (const std::string name : {"项目总结报告初稿", "项目总结报告终稿"}) {
        const auto report = platform::open_docx(platform::utf8_from_path(dir / u8"分析结果" / platform::path_from_utf8(name + "_检测报告.docx")));
        ASSERT_TRUE(report) << name;
        ASSERT_GE(report->paragraphs.size(), 5u);
        EXPECT_EQ(report->paragraphs[1].text, "文档：" + name + ".docx");
        EXPECT_EQ(report->paragraphs[4].text, "检测方式：内置检查");
    }

    const auto plain = run(dir.path(), "", "check --engine local 项目总结报告初稿.docx 项目总结报告终稿.docx");
    EXPECT_EQ(plain.code, 0) << plain.err;
    const auto shared = platform::open_docx((dir / u8"分析结果" / u8"项目总结报告.docx").string());
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->paragraphs.at(0).text, "错误写法");
}

namespace {

// A second check of the same document whose finding for a sentence the report holds has another correction.
struct NewCorrection {
    const char* name;
    std::string first;                      // arguments of the first check, before the document
    void (*between)(LocalCheckFixture& f);  // what changes before the second
    std::string second;                     // arguments of the second check
    std::string new_correction;             // the corrected sentence the report gains
};

}  // namespace

TEST_F(LocalCheckFixture, aNewCorrectionForASentenceTheReportHoldsIsANewEntry)
{
    const std::string both = "check --engine both --interval 0 --endpoint " + fake.base();
    const NewCorrection cases[] = {
        {"the service joins the built-in checker", "check --engine local",
         [](LocalCheckFixture& f) {
             // 项目管理 [0,8): the service's own correction, which the built-in checker never makes.
             f.fake.script(f.slip, Answer{.fragments = {{0, 8, "项目管理", "项目监管"}}});
         },
         both, "项目监管文件的编制工作由我们负责。"},
        {"the user adds a pair", "check --engine local",
         [](LocalCheckFixture& f) {
             fixtures::write_file(f.dir / "config" / "chengwenxia" / "typos.txt", "编制工作\t编写工作\n");
         },
         "check --engine local", "项目管理文件的编写工作由我们负责。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / u8"分析结果");
        fs::remove(dir / "config" / "chengwenxia" / "typos.txt");
        const auto first = run(dir.path(), creds, c.first + " 纪要.docx");
        ASSERT_EQ(first.code, 0) << first.err;
        const auto before = red_texts();
        ASSERT_EQ(std::count(before.begin(), before.end(), slip), 1);

        c.between(*this);
        const auto second = run(dir.path(), creds, c.second + " 纪要.docx");
        EXPECT_EQ(second.code, 0) << second.err;
        const auto report = platform::open_docx((dir / u8"分析结果" / u8"纪要.doc.docx").string());
        ASSERT_TRUE(report) << report.message();
        std::vector<std::string> corrections;
        for (std::size_t i = 3; i < report->paragraphs.size(); i += 4)
            corrections.push_back(report->paragraphs[i].text);
        EXPECT_EQ(std::count(corrections.begin(), corrections.end(), c.new_correction), 1) << second.err;
        const auto after = red_texts();
        EXPECT_EQ(std::count(after.begin(), after.end(), slip), 2) << "the first entry stays, the new one follows";
        // The product name's finding is the same as before: held, and said so once.
        EXPECT_NE(second.err.find("有1条结果报告中已经有了"), std::string::npos) << second.err;

        // Checked once more, nothing is new.
        const auto third = run(dir.path(), creds, c.second + " 纪要.docx");
        EXPECT_EQ(third.code, 0) << third.err;
        EXPECT_EQ(red_texts(), after);
        EXPECT_NE(third.err.find("有2条结果报告中已经有了"), std::string::npos) << third.err;
    }
}

TEST_F(LocalCheckFixture, aReadOnlyReportThatHoldsEveryEntryNeedsNoWritingAndSaysOnlyThat)
{
    ASSERT_EQ(run(dir.path(), "", "check --engine local 纪要.docx").code, 0);
    const fs::path report = dir / u8"分析结果" / u8"纪要.doc.docx";
    fs::permissions(report, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = fixtures::read_file(report);

    const auto again = run(dir.path(), "", "check --engine local 纪要.docx");
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.err.find("有2条结果报告中已经有了"), std::string::npos) << again.err;
    EXPECT_EQ(again.err.find("未能写入"), std::string::npos) << again.err;
    EXPECT_EQ(fixtures::read_file(report), before);

    // A finding it lacks cannot be written, and that is said; the held ones are still counted as held.
    fixtures::write_file(dir / "config" / "chengwenxia" / "typos.txt", "澄文盒\t澄文匣\n");
    const auto lacking = run(dir.path(), "", "check --engine local 纪要.docx");
    EXPECT_EQ(lacking.code, 3) << lacking.err;
    EXPECT_NE(lacking.err.find("有2条结果报告中已经有了"), std::string::npos) << lacking.err;
    EXPECT_NE(lacking.err.find("有1条结果未能写入报告：报告文件是只读的"), std::string::npos) << lacking.err;
    EXPECT_EQ(fixtures::read_file(report), before);
}

TEST_F(LocalCheckFixture, aVeryLongChineseNameGetsAShortReportAndChineseMessages)
{
    // Past what a name may have with "_校对" added: 255 bytes here, 255 UTF-16 units on Windows.
#ifdef _WIN32
    const int length = 249;
#else
    const int length = 83;
#endif
    std::string name;
    for (int i = 0; i < length; ++i) name += i % 2 ? "纪" : "要";
    fs::copy_file(dir / u8"纪要.docx", dir / (name + ".docx"));
    const auto o = run(dir.path(), "", "check --engine local --review " + name + ".docx");
    // The report is named after the first six characters; the reviewed copy's name is too long for the disk.
    EXPECT_TRUE(fs::exists(dir / u8"分析结果" / u8"要纪要纪要纪.docx")) << o.err;
    EXPECT_NE(o.err.find("文件名或路径太长"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("too long"), std::string::npos) << o.err;
}
