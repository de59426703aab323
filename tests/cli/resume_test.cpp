// chengwenxia-cli check with its results store, run as separate processes against the fake service: what is
// recorded is not sent again, what is found reaches the report once, and a store that cannot be used never
// stops a check.
#include "docx/docx_reader.h"
#include "fakes/fake_ecnet.h"
#include "fixtures/docx_builder.h"
#include "run_cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using cli_test::run;
using fakes::Answer;
using fakes::FakeEcnet;

namespace {

// The sentences a check's totals line says were not sent: skipped (nothing missing from the report) plus
// reused (a recorded finding written now). Which of the two a sentence is depends on whether its finding
// reached the report before the earlier check ended, a matter of timing; their sum does not.
std::size_t not_sent(const std::string& err)
{
    const auto number_after = [&](const std::string& label) -> std::size_t {
        const auto at = err.find(label);
        return at == std::string::npos ? 0 : std::stoul(err.substr(at + label.size()));
    };
    return number_after("skipped as already checked: ") + number_after("reused answers: ");
}

std::string sentence(int i, const std::string& tag = "")
{
    return tag + "这是第" + std::to_string(i) + "句话，内容写得还算清楚。";
}

// A finding on the first character of the sentence.
const Answer wrong{.fragments = {{0, 2, "这", "那"}}};

std::string document_of(const std::vector<std::string>& sentences)
{
    std::string body;
    for (const auto& s : sentences) body += fixtures::para(s);
    return fixtures::make_docx(body);
}

struct ResumeFixture : testing::Test {
    fixtures::TempDir dir;
    FakeEcnet fake;
    const std::string creds =
        "CHENGWENXIA_APP_ID=1234 CHENGWENXIA_API_KEY=good-api-key CHENGWENXIA_SECRET_KEY=good-secret-key";
    const fs::path store = dir / "xdg-data" / "chengwenxia" / "results.sqlite3";

    void write(const std::string& name, const std::vector<std::string>& sentences)
    {
        fixtures::write_file(dir / name, document_of(sentences));
    }
    std::string args(const std::string& files, const std::string& extra = "") const
    {
        return "check --interval 0 --endpoint " + fake.base() + " " + extra + " " + files;
    }
    cli_test::Outcome check(const std::string& files, const std::string& extra = "", const std::string& env = "")
    {
        return run(dir.path(), creds + " " + env, args(files, extra));
    }
    // The sentences the fake was asked about, from request number `from` on.
    std::vector<std::string> sent(std::size_t from = 0) const
    {
        std::vector<std::string> out;
        const auto all = fake.ecnet_requests();
        for (std::size_t i = from; i < all.size(); ++i) out.push_back(all[i].text);
        return out;
    }
    // How often each sentence stands in a report's entries.
    std::map<std::string, int> entries_of(const std::string& report_name) const
    {
        std::map<std::string, int> out;
        const auto report = platform::open_docx((dir / u8"分析结果" / fixtures::u8path(report_name)).string());
        EXPECT_TRUE(report) << report_name << ": " << report.message();
        if (!report) return out;
        const auto& ps = report->paragraphs;
        for (std::size_t i = 0; i + 1 < ps.size(); ++i)
            if (ps[i].text == "错误写法") ++out[ps[i + 1].text];
        return out;
    }
};

// How many lines of text mention part.
std::size_t lines_with(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        n += text.substr(start, end - start).find(part) != std::string::npos;
        start = end + 1;
    }
    return n;
}

}  // namespace

TEST_F(ResumeFixture, killedMidwayAndRunAgainSendsOnlyWhatWasLeftAndReportsEachFindingOnce)
{
    std::vector<std::string> ss;
    for (int i = 0; i < 8; ++i) ss.push_back(sentence(i));
    write("纪要.docx", ss);
    for (int i : {1, 3, 6}) fake.script(ss[i], wrong);
    // The first run is killed while the fifth sentence is in flight.
    fake.script_next(ss[4], {Answer{.kind = Answer::Kind::slow, .delay = std::chrono::seconds(2)}});

    auto first = cli_test::start(dir.path(), creds, args("纪要.docx"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sent().size() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    first.kill();
    ASSERT_EQ(sent(), std::vector<std::string>(ss.begin(), ss.begin() + 5));

    const auto again = check("纪要.docx", "--review");
    EXPECT_EQ(again.code, 0) << again.err;
    // Only the sentence in flight is sent twice.
    EXPECT_EQ(sent(5), std::vector<std::string>(ss.begin() + 4, ss.end()));
    EXPECT_EQ(entries_of("纪要.doc.docx"), (std::map<std::string, int>{{ss[1], 1}, {ss[3], 1}, {ss[6], 1}}));
    EXPECT_EQ(not_sent(again.err), 4u) << again.err;
    EXPECT_NE(again.err.find("findings: 3,"), std::string::npos) << again.err;
    // The reviewed copy marks the earlier run's findings too.
    EXPECT_NE(again.err.find("（修订 3 处"), std::string::npos) << again.err;
}

TEST_F(ResumeFixture, aRevisedDocumentSendsExactlyItsNewAndChangedSentences)
{
    std::vector<std::string> first;
    for (int i = 0; i < 10; ++i) first.push_back(sentence(i));
    write("纪要.docx", first);
    for (int i : {2, 7}) fake.script(first[i], wrong);
    ASSERT_EQ(check("纪要.docx").code, 0);
    ASSERT_EQ(sent().size(), 10u);

    // One sentence gone, two changed (one of them now wrong), one added.
    std::vector<std::string> revised = first;
    revised.erase(revised.begin() + 5);
    revised[3] = sentence(3, "改过的");
    revised[6] = sentence(7, "改过的");  // was first[7]
    revised.push_back(sentence(10));
    fake.script(revised[6], wrong);
    write("纪要.docx", revised);

    const auto o = check("纪要.docx");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(sent(10), (std::vector<std::string>{revised[3], revised[6], revised[9]}));
    EXPECT_NE(o.err.find("skipped as already checked: 7,"), std::string::npos) << o.err;
    EXPECT_EQ(entries_of("纪要.doc.docx"), (std::map<std::string, int>{{first[2], 1}, {first[7], 1}, {revised[6], 1}}));

    // Unchanged since: nothing is sent, nothing added.
    const auto unchanged = check("纪要.docx");
    EXPECT_EQ(unchanged.code, 0) << unchanged.err;
    EXPECT_EQ(sent().size(), 13u);
    EXPECT_EQ(entries_of("纪要.doc.docx").size(), 3u);
    EXPECT_NE(unchanged.err.find("报告："), std::string::npos) << unchanged.err;
}

TEST_F(ResumeFixture, answersRecordedForOneDocumentServeAnotherAndFreshReplacesThem)
{
    const std::string a = sentence(1), b = sentence(2), c = sentence(3), d = sentence(4);
    write("纪要.docx", {a, b, c});
    write("通知.docx", {b, c, d});
    fake.script(b, wrong);
    ASSERT_EQ(check("纪要.docx").code, 0);

    const auto other = check("通知.docx", "--review");
    EXPECT_EQ(other.code, 0) << other.err;
    EXPECT_EQ(sent(3), std::vector<std::string>{d});
    EXPECT_EQ(entries_of("通知.doc.docx"), (std::map<std::string, int>{{b, 1}}));
    // b's recorded finding is written to this report; c, recorded clean, needs nothing.
    EXPECT_NE(other.err.find("skipped as already checked: 1, 沿用记录 reused answers: 1,"), std::string::npos)
        << other.err;
    EXPECT_NE(other.err.find("（修订 1 处"), std::string::npos) << other.err;

    // The service now finds something in c: --fresh asks about everything again and records the new answers,
    // which the first document's report then lacks.
    fake.script(c, wrong);
    const auto fresh = check("通知.docx", "--fresh");
    EXPECT_EQ(fresh.code, 0) << fresh.err;
    EXPECT_EQ(sent(4), (std::vector<std::string>{b, c, d}));
    const auto first_again = check("纪要.docx");
    EXPECT_EQ(first_again.code, 0) << first_again.err;
    EXPECT_EQ(sent().size(), 7u);
    EXPECT_EQ(entries_of("纪要.doc.docx"), (std::map<std::string, int>{{b, 1}, {c, 1}}));
}

struct RebuiltReport : ResumeFixture, testing::WithParamInterface<bool> {};

TEST_P(RebuiltReport, holdsEachFindingOnce)
{
    const bool by_forgetting = GetParam();
    write("纪要.docx", {sentence(1), sentence(2), sentence(3)});
    fake.script(sentence(2), wrong);
    ASSERT_EQ(check("纪要.docx").code, 0);
    if (by_forgetting) {
        // The answers are forgotten, the report is kept: the sentences are asked about again, and the finding
        // the report holds is not written twice.
        const auto forgot = run(dir.path(), "", "forget 纪要.docx");
        EXPECT_EQ(forgot.code, 0) << forgot.err;
        EXPECT_NE(forgot.out.find("forgot 3 recorded answers"), std::string::npos) << forgot.out;
    } else {
        // A removed report is made anew from the recorded answers, without a request.
        fs::remove(dir / u8"分析结果" / u8"纪要.doc.docx");
    }
    const auto o = check("纪要.docx");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(sent().size(), by_forgetting ? 6u : 3u);
    EXPECT_EQ(entries_of("纪要.doc.docx"), (std::map<std::string, int>{{sentence(2), 1}}));
}

INSTANTIATE_TEST_SUITE_P(Ways, RebuiltReport, testing::Bool(),
                         [](const auto& info) { return info.param ? "forgotten" : "removed"; });

TEST_F(ResumeFixture, aDamagedStoreIsMovedAsideWithOneLineAndTheCheckGoesOn)
{
    write("纪要.docx", {sentence(1), sentence(2), sentence(3)});
    fake.script(sentence(2), wrong);
    fs::create_directories(store.parent_path());
    fixtures::write_file(store, std::string(8192, '\x5a'));

    const auto o = check("纪要.docx");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(lines_with(o.err, "检测记录"), 1u) << o.err;
    EXPECT_NE(o.err.find("results store damaged or not a results store; moved aside"), std::string::npos) << o.err;
    EXPECT_EQ(sent().size(), 3u);
    EXPECT_EQ(entries_of("纪要.doc.docx"), (std::map<std::string, int>{{sentence(2), 1}}));
    std::size_t aside = 0;
    for (const auto& e : fs::directory_iterator(store.parent_path()))
        aside += e.path().filename().string().starts_with("results.sqlite3.broken-");
    EXPECT_EQ(aside, 1u);

    const auto again = check("纪要.docx");
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(sent().size(), 3u);
    EXPECT_EQ(lines_with(again.err, "检测记录"), 0u) << again.err;
}

namespace {

// A store the check cannot write, and how the check is started.
struct Unwritable {
    const char* name;
    void (*prepare)(ResumeFixture&);
    std::string env;      // added to the check's environment
    std::string wrapper;  // shell commands run before the check in the same process
};

const Unwritable unwritable[] = {
    {"read-only store file",
     [](ResumeFixture& f) {
         ASSERT_EQ(f.check("纪要.docx").code, 0);  // a store with every answer recorded
         fs::permissions(f.store, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     "", ""},
    {"data folder is a file", [](ResumeFixture& f) { fixtures::write_file(f.dir / "a-file", ""); },
     "XDG_DATA_HOME=a-file-placeholder", ""},
    // Files may not grow past 128 KiB, as on a disk that fills up during the check.
    {"disk fills up midway", [](ResumeFixture&) {}, "", "trap '' XFSZ; ulimit -f 256; exec "},
};

struct UnwritableStore : ResumeFixture, testing::WithParamInterface<Unwritable> {};

}  // namespace

TEST_P(UnwritableStore, isSaidOnceAndTheCheckGoesOnWithoutIt)
{
    const Unwritable& c = GetParam();
#ifdef _WIN32
    if (!c.wrapper.empty())
        GTEST_SKIP() << "Windows has no limit on the size of a process's files to stand for a full disk";
#endif
    std::vector<std::string> ss;
    std::map<std::string, int> findings;
    for (int i = 0; i < 40; ++i) {
        ss.push_back(sentence(i, std::string(60, 'x')));
        if (i % 10 == 3) {
            fake.script(ss.back(), wrong);
            findings[ss.back()] = 1;
        }
    }
    write("纪要.docx", ss);
    c.prepare(*this);
    fs::remove(dir / u8"分析结果" / u8"纪要.doc.docx");
    const std::size_t before = sent().size();
    const std::string store_bytes = fs::exists(store) ? fixtures::read_file(store) : "";

    std::string env = c.env;
    if (env == "XDG_DATA_HOME=a-file-placeholder") env = "XDG_DATA_HOME='" + (dir / "a-file").string() + "'";
    const auto o = c.wrapper.empty()
                       ? check("纪要.docx", "", env)
                       : run(dir.path(), creds, "-c \"" + c.wrapper + CLI_PATH + " " + args("纪要.docx") + "\"", "sh");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(lines_with(o.err, "检测记录无法写入"), 1u) << o.err;
    EXPECT_NE(o.err.find("results store cannot be written; going on without it"), std::string::npos) << o.err;
    EXPECT_EQ(sent(before), ss);
    EXPECT_EQ(entries_of("纪要.doc.docx"), findings);
    if (!c.wrapper.empty()) {
        // Said when it happened, after the check had begun.
        EXPECT_LT(o.err.find("纪要.docx: 40 句"), o.err.find("检测记录无法写入")) << o.err;
    }
    if (!store_bytes.empty() && c.wrapper.empty()) {
        EXPECT_EQ(fixtures::read_file(store), store_bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, UnwritableStore, testing::ValuesIn(unwritable),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(ResumeFixture, twoChecksAtOnceOnOneStoreLoseNothing)
{
    std::map<std::string, std::map<std::string, int>> findings;
    const std::vector<std::string> names = {"第一份文档.docx", "第二份文档.docx"};
    for (const auto& name : names) {
        std::vector<std::string> ss;
        for (int i = 0; i < 40; ++i) ss.push_back(sentence(i, name.substr(0, 9)));
        for (int i = 0; i < 5; ++i) ss.push_back(sentence(100 + i, "两份共有的"));
        for (std::size_t i = 0; i < ss.size(); i += 5) {
            fake.script(ss[i], wrong);
            findings[name][ss[i]] = 1;
        }
        write(name, ss);
    }
    std::vector<cli_test::Started> checks;
    for (const auto& name : names) checks.push_back(cli_test::start(dir.path(), creds, args(name)));
    for (auto& p : checks) {
        const auto o = p.wait();
        const std::string said = o.out + o.err;
        EXPECT_EQ(o.code, 0) << said;
        EXPECT_EQ(lines_with(said, "检测记录"), 0u) << said;
    }
    const std::size_t asked = sent().size();
    EXPECT_GE(asked, 85u);  // the shared sentences may have been asked about by both

    // Everything either of them was answered is recorded: checking both again sends nothing.
    const auto again = check(names[0] + " " + names[1]);
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(sent().size(), asked);
    EXPECT_EQ(not_sent(again.err), 90u) << again.err;
    for (const auto& name : names) EXPECT_EQ(entries_of(name.substr(0, 16) + ".docx"), findings[name]) << name;
}

// Checks killed at random moments, each run again until one finishes: every finding ends up in the report
// exactly once. The built-in checker writes as fast as a report can be saved, so many kills land in the middle
// of a save or right after a replacement.
TEST_F(ResumeFixture, killedAtRandomMomentsEveryFindingEndsUpOnce)
{
    std::vector<std::string> ss;
    std::map<std::string, int> findings;
    for (int i = 0; i < 60; ++i) {
        ss.push_back(i % 3 == 0 ? "这是第" + std::to_string(i) + "句话，项目文件的的目录写得还算清楚。" : sentence(i));
        if (i % 3 == 0) findings[ss.back()] = 1;
    }
    write("纪要.docx", ss);
    std::srand(20261215);
    for (int round = 0; round < 25; ++round) {
        auto check = cli_test::start(dir.path(), "", "check --engine local 纪要.docx");
        std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 600000));
        check.kill();
    }
    const auto last = run(dir.path(), "", "check --engine local 纪要.docx");
    EXPECT_EQ(last.code, 0) << last.err;
    EXPECT_EQ(entries_of("纪要.doc.docx"), findings);
}

// Four checks of one document at once, writing one report: each finding once.
TEST_F(ResumeFixture, fourChecksOfOneDocumentAtOnceWriteEachFindingOnce)
{
    std::vector<std::string> ss;
    std::map<std::string, int> findings;
    for (int i = 0; i < 50; ++i) {
        ss.push_back(sentence(i));
        if (i % 2 == 0) {
            fake.script(ss.back(), wrong);
            findings[ss.back()] = 1;
        }
    }
    write("纪要.docx", ss);
    std::vector<cli_test::Started> checks;
    for (int i = 0; i < 4; ++i) checks.push_back(cli_test::start(dir.path(), creds, args("纪要.docx")));
    for (auto& p : checks) {
        const auto o = p.wait();
        EXPECT_EQ(o.code, 0) << o.out << o.err;
    }
    EXPECT_EQ(entries_of("纪要.doc.docx"), findings);
}
