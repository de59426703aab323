// A whole check session, driven in process: a scripted service, the built-in checker, a real report and
// reviewed copy in a temporary folder, a real results store. What a session promises: each finding in the
// report once, whatever happened before; nothing of a half answer; the copy made from the document as read.
#include "analysis/check_session.h"
#include "analysis/decisions.h"
#include "analysis/text.h"
#include "docx/docx_reader.h"
#include "docx/zip_reader.h"
#include "fakes/run_fakes.h"
#include "fixtures/docx_builder.h"
#include "fixtures/tracked_changes.h"
#include "platform/file_system.h"
#include "platform/results_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;
using analysis::CheckOptions;
using analysis::CheckResult;
using analysis::Engine;
using platform::Status;

namespace {

// The fixture's scripted service, lent to a session that owns its clients.
class Lent final : public analysis::CorrectionClient {
public:
    explicit Lent(fakes::ScriptedClient& c) : c_(c) {}
    analysis::EcnetResult ecnet(const std::string& s) override { return c_.ecnet(s); }
    void begin_document(const analysis::Document& d) override { c_.begin_document(d); }

private:
    fakes::ScriptedClient& c_;
};

// A front end that runs `at(done)` after each sentence: the world changing while a check runs.
class Meddling final : public analysis::RunFrontEnd {
public:
    std::function<void(std::size_t done)> at;
    std::size_t cancel_after = SIZE_MAX;
    std::size_t done_ = 0;

    void open(std::size_t) override {}
    bool poll_cancel(std::chrono::milliseconds) override { return done_ >= cancel_after; }
    void progress(std::size_t done) override
    {
        done_ = done;
        if (at) at(done);
    }
    void close() override {}
};

std::string sentence(int i)
{
    return "这是第" + std::to_string(i) + "句话，内容写得还算清楚。";
}

std::string document_of(const std::vector<std::string>& sentences)
{
    std::string body;
    for (const auto& s : sentences) body += fixtures::para(s);
    return fixtures::make_docx(body);
}

struct SessionFixture : testing::Test {
    fixtures::TempDir dir;
    fakes::ScriptedClient service;
    std::unique_ptr<platform::ResultsStore> store;
    const fs::path doc = dir / u8"纪要.docx";
    const fs::path report = dir / u8"分析结果" / u8"纪要.doc.docx";

    SessionFixture()
    {
        auto opened = platform::ResultsStore::open((dir / "data" / "results.sqlite3").string());
        if (opened) store = std::move(*opened);
    }

    CheckOptions options(Engine engine = Engine::service) const
    {
        CheckOptions o;
        o.engine = engine;
        o.report_folder = dir / u8"分析结果";
        o.interval_seconds = 0;
        return o;
    }
    analysis::CheckAdapters adapters()
    {
        analysis::CheckAdapters a;
        a.store = store.get();
        a.make_service = [this](const analysis::ServiceCredentials&, const std::string&) {
            return std::make_unique<Lent>(service);
        };
        a.now = [] { return "2026-12-15T12:00:00Z"; };
        return a;
    }
    CheckResult check(const CheckOptions& o, const fs::path& document, analysis::RunFrontEnd* front = nullptr)
    {
        analysis::CheckSession session(o, adapters());
        fakes::ScriptedFrontEnd quiet;
        return session.check(document, front ? *front : quiet);
    }
    CheckResult check(const CheckOptions& o) { return check(o, doc); }

    // How often each sentence stands in the report's entries.
    std::map<std::string, int> entries() const
    {
        std::map<std::string, int> out;
        const auto r = platform::open_docx(report.string());
        if (!r) return out;
        for (std::size_t i = 0; i + 1 < r->paragraphs.size(); ++i)
            if (r->paragraphs[i].text == "错误写法") ++out[r->paragraphs[i + 1].text];
        return out;
    }
};

}  // namespace

TEST_F(SessionFixture, findingsGoToTheReportAndTheResultHoldsThemWithTheirSentences)
{
    fixtures::write_file(doc, document_of({sentence(1), sentence(2), sentence(3)}));
    service.wrong = {sentence(2)};
    const CheckResult r = check(options());
    ASSERT_TRUE(r.opened()) << platform::describe(r.open_failure);
    EXPECT_EQ(r.report, report);
    EXPECT_EQ(r.summary.findings, 1u);
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_EQ(r.findings[0].sentence.text, sentence(2));
    EXPECT_EQ(r.findings[0].sentence.origin.paragraph, 1u);
    EXPECT_EQ(entries(), (std::map<std::string, int>{{sentence(2), 1}}));
    EXPECT_EQ(service.documents, 1u);
}

// However a report came to hold a finding, a later check does not write it again: after a check killed right
// after the report was replaced (the store never heard of it), after --fresh, after a store that was lost,
// and with the service's answer taken from the records.
TEST_F(SessionFixture, aFindingTheReportHoldsIsNeverWrittenAgain)
{
    fixtures::write_file(doc, document_of({sentence(1), sentence(2), sentence(3)}));
    service.wrong = {sentence(1), sentence(3)};
    // A check that ends right after its first finding reached the report.
    Meddling killed;
    killed.cancel_after = 1;
    check(options(), doc, &killed);
    EXPECT_EQ(entries(), (std::map<std::string, int>{{sentence(1), 1}}));

    check(options());
    auto fresh = options();
    fresh.fresh = true;
    check(fresh);
    store.reset();  // no store at all: every sentence is asked again
    check(options());
    auto both = options(Engine::both);
    check(both);
    EXPECT_EQ(entries(), (std::map<std::string, int>{{sentence(1), 1}, {sentence(3), 1}}));
}

TEST_F(SessionFixture, aReportRemovedOrEmptiedDuringTheCheckGetsEveryFindingBackAndSaysSo)
{
    for (const bool emptied : {false, true}) {
        std::vector<std::string> list;
        for (int i = 0; i < 10; ++i) list.push_back(sentence(i));
        fixtures::write_file(doc, document_of(list));
        fs::remove_all(dir / u8"分析结果");
        service.wrong = {list.begin(), list.end()};
        Meddling meddling;
        meddling.at = [&](std::size_t done) {
            if (done != 5) return;
            if (emptied)
                fixtures::write_file(report, "");
            else
                fs::remove(report);
        };
        const CheckResult r = check(options(), doc, &meddling);
        EXPECT_EQ(entries().size(), 10u) << (emptied ? "emptied" : "removed");
        for (const auto& [text, n] : entries()) EXPECT_EQ(n, 1) << text;
        EXPECT_GT(r.summary.rewritten, 0u);
        const auto lines = analysis::result_lines(r);
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.starts_with("报告在检测过程中被删除或清空"); }),
                  lines.end());
    }
}

TEST_F(SessionFixture, aSentenceWithAFailedRequestIsNotWrittenUntilItIsAnsweredWhole)
{
    fixtures::write_file(doc, document_of({sentence(1), sentence(2)}));
    service.wrong = {sentence(1), sentence(2)};
    service.failures = {{sentence(2), Status::network_timeout}};
    auto both = options(Engine::both);
    const CheckResult first = check(both);
    EXPECT_EQ(first.summary.failed_requests, 1u);
    EXPECT_EQ(entries(), (std::map<std::string, int>{{sentence(1), 1}}));
    service.failures.clear();
    check(both);
    EXPECT_EQ(entries(), (std::map<std::string, int>{{sentence(1), 1}, {sentence(2), 1}}));
}

TEST_F(SessionFixture, theBuiltInCheckerAloneNeedsNoServiceAndHonoursTheWordLists)
{
    const std::string slip = "请在会议前把项目文件的的目录整理好。";
    const std::string product = "这次发布的了了科技产品受到欢迎。";
    fixtures::write_file(doc, document_of({slip, product}));
    auto local = options(Engine::local);
    local.known_words = {"了了科技"};
    const CheckResult r = check(local);
    EXPECT_TRUE(service.asked.empty());
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_EQ(r.findings[0].sentence.text, slip);
    EXPECT_EQ(r.findings[0].reply.item.vec_fragment[0].rule, "doubled");
}

TEST_F(SessionFixture, aFindingTurnedDownIsNotReportedAgainForItsSentenceAndTwiceTurnedDownNowhere)
{
    fixtures::write_file(doc, document_of({sentence(1), sentence(2)}));
    service.wrong = {sentence(1), sentence(2)};
    const CheckResult r = check(options());
    ASSERT_EQ(r.findings.size(), 2u);
    const auto& fragment = r.findings[0].reply.item.vec_fragment[0];
    analysis::record_decision(*store, sentence(1), fragment, doc.string(), platform::Decision::ignored);
    fs::remove(report);
    EXPECT_EQ(check(options()).findings.size(), 1u);
    EXPECT_EQ(entries(), (std::map<std::string, int>{{sentence(2), 1}}));

    // The same pair turned down in a second document: it is learned, and sentence(2)'s 这→正 goes as well.
    analysis::record_decision(*store, "另一句话。", fragment, (dir / u8"另一份.docx").string(),
                              platform::Decision::rejected);
    EXPECT_TRUE(check(options()).findings.empty());
    ASSERT_EQ(analysis::learned_exceptions(*store).size(), 1u);
    EXPECT_EQ(*analysis::forget_learned_exceptions(*store), 1u);
    EXPECT_EQ(check(options()).findings.size(), 1u);
}

TEST_F(SessionFixture, theReviewedCopyIsMadeFromTheDocumentAsReadWhenItChangesDuringTheCheck)
{
    const std::string first = "第一段写得很好，没有任何问题需要改正。";
    const std::string wrong = "这个项目的第二段有一个明显的错别字。";
    fixtures::write_file(doc, document_of({first, wrong}));
    service.wrong = {wrong};
    auto o = options();
    o.reviewed_copy = true;
    Meddling meddling;
    meddling.at = [&](std::size_t done) {
        if (done == 1) fixtures::write_file(doc, document_of({"新插入的第一段，写在最前面。", first, wrong}));
    };
    const CheckResult r = check(o, doc, &meddling);
    ASSERT_TRUE(r.copy);
    EXPECT_TRUE(r.copy->failure.ok()) << platform::describe(r.copy->failure);
    EXPECT_TRUE(r.copy->document_changed);
    EXPECT_EQ(r.copy->counts.changes, 1u);
    // Accept all gives the corrected text, reject all the document as it was read.
    const auto zip = platform::ZipReader::open_file(r.copy->path.string());
    ASSERT_TRUE(zip);
    const auto xml = zip->read("word/document.xml");
    ASSERT_TRUE(xml);
    const auto texts = [](const platform::Result<platform::Document>& d) {
        std::vector<std::string> out;
        if (d)
            for (const auto& p : d->paragraphs) out.push_back(p.text);
        return out;
    };
    EXPECT_EQ(texts(platform::parse_docx_xml(fixtures::rejected_xml(*xml), "")),
              (std::vector<std::string>{first, wrong}));
    EXPECT_EQ(texts(platform::parse_docx_xml(*xml, "")), (std::vector<std::string>{first, "正" + wrong.substr(3)}));
    const auto lines = analysis::result_lines(r);
    EXPECT_EQ(lines.back(), "文档在检测过程中被修改过，校对稿按检测开始时的内容生成");
}

// A copy made again from a check's findings: what was taken out since (turned down, a known word) goes and the
// rest stays, with no checker asked; nothing is written when nothing went or the copy is gone, and the copy is
// left as it is when the document no longer reads as checked or when it cannot be told whether the user worked
// on it.
TEST_F(SessionFixture, aCopyMadeAgainLeavesOutWhatWasTakenOutSinceAndTouchesNothingElse)
{
    struct Case {
        const char* name;
        // What happens between the check and making the copy again: the options of the second session may change.
        std::function<void(CheckOptions&, const CheckResult&)> between;
        bool with_store;
        std::size_t taken_out;
        Status failure;  // ok: the copy is written again when something was taken out
        bool copy_there = true;
    };
    // 这是第21: a known word on the first sentence's change only.
    const auto first_number = [](const CheckResult& r) {
        const std::string& text = r.findings[0].sentence.text;
        return text.substr(0, text.find("句"));
    };
    const std::vector<Case> cases = {
        {"turned down", [&](CheckOptions&, const CheckResult& r) {
             analysis::record_decision(*store, r.findings[0].sentence.text, r.findings[0].reply.item.vec_fragment[0],
                                       platform::utf8_from_path(r.document), platform::Decision::ignored);
         }, true, 1, Status::ok},
        {"known word", [&](CheckOptions& o, const CheckResult& r) {
             o.known_words = {first_number(r)};
         }, true, 1, Status::ok},
        {"nothing taken out", [](CheckOptions&, const CheckResult&) {}, true, 0, Status::ok},
        {"document changed", [&](CheckOptions&, const CheckResult& r) {
             analysis::record_decision(*store, r.findings[0].sentence.text, r.findings[0].reply.item.vec_fragment[0],
                                       r.document.string(), platform::Decision::ignored);
             // The paragraph of the finding that stays is no longer as checked.
             fixtures::write_file(r.document, document_of({r.findings[0].sentence.text, "改写过的第二段。"}));
         }, true, 1, Status::review_document_changed},
        {"no store", [&](CheckOptions& o, const CheckResult& r) { o.known_words = {first_number(r)}; },
         false, 1, Status::review_edits_unknown},
        {"copy removed", [&](CheckOptions& o, const CheckResult& r) {
             o.known_words = {first_number(r)};
             fs::remove(r.copy->path);
         }, true, 1, Status::ok, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const std::string a = sentence(10 * n + 1);
        const std::string b = sentence(10 * n + 2);
        const fs::path document = dir / ("文档" + std::to_string(n) + ".docx");
        fixtures::write_file(document, document_of({a, b}));
        service.wrong = {a, b};
        service.rule = "rule" + std::to_string(n);  // turned down in two cases' documents, a pair would be learned
        CheckOptions o = options();
        o.reviewed_copy = true;
        const CheckResult checked = check(o, document);
        ASSERT_EQ(checked.findings.size(), 2u);
        ASSERT_TRUE(checked.copy && checked.copy->failure.ok());
        const std::string copy_before = fixtures::read_file(checked.copy->path);

        c.between(o, checked);
        const std::size_t asked = service.asked.size();
        analysis::CheckAdapters with = adapters();
        if (!c.with_store) with.store = nullptr;
        with.now = [] { return "2026-12-16T09:00:00Z"; };
        analysis::CheckSession again(o, std::move(with));
        const analysis::CopyRemake made = again.remake_copy(checked);
        EXPECT_EQ(service.asked.size(), asked);
        EXPECT_EQ(made.taken_out, c.taken_out);
        EXPECT_EQ(made.failure.status, c.failure) << platform::describe(made.failure);
        const bool written = c.taken_out > 0 && c.failure == Status::ok && c.copy_there;
        EXPECT_EQ(made.copy.has_value(), written);
        EXPECT_EQ(fs::exists(checked.copy->path), c.copy_there);
        if (!written) {
            if (c.copy_there) {
                EXPECT_EQ(fixtures::read_file(checked.copy->path), copy_before);
            }
            continue;
        }
        // The first sentence's change is gone, the second's stays; rejecting everything gives the document.
        EXPECT_EQ(made.copy->counts.changes, 1u);
        const auto parts = fixtures::parts_of(fixtures::read_file(checked.copy->path));
        const auto texts = [](const platform::Result<platform::Document>& d) {
            std::vector<std::string> out;
            if (d)
                for (const auto& p : d->paragraphs) out.push_back(p.text);
            return out;
        };
        EXPECT_EQ(texts(platform::parse_docx_xml(parts.at("word/document.xml"), "")),
                  (std::vector<std::string>{a, "正" + b.substr(3)}));
        EXPECT_EQ(texts(platform::parse_docx_xml(fixtures::rejected_xml(parts.at("word/document.xml")), "")),
                  (std::vector<std::string>{a, b}));
        EXPECT_NE(parts.at("word/document.xml").find("2026-12-16T09:00:00Z"), std::string::npos);
        // Recorded as written now: learning from it later knows the copy.
        const auto record = store->copy_record(platform::utf8_from_path(fs::absolute(checked.copy->path).lexically_normal()));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->written_size, static_cast<std::int64_t>(fs::file_size(checked.copy->path)));
    }
}

TEST_F(SessionFixture, twoDocumentsOfTheSameNameGetCopiesOfTheirOwn)
{
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    fixtures::write_file(dir / "a" / u8"纪要.docx", document_of({sentence(1)}));
    fixtures::write_file(dir / "b" / u8"纪要.docx", document_of({sentence(2)}));
    service.wrong = {sentence(1), sentence(2)};
    auto o = options();
    o.reviewed_copy = true;
    analysis::CheckSession session(o, adapters());
    fakes::ScriptedFrontEnd front;
    const CheckResult a = session.check(dir / "a" / u8"纪要.docx", front);
    const CheckResult b = session.check(dir / "b" / u8"纪要.docx", front);
    ASSERT_TRUE(a.copy && b.copy);
    EXPECT_EQ(a.copy->path.filename(), fs::path(u8"纪要_校对.docx"));
    EXPECT_EQ(b.copy->path.filename(), fs::path(u8"纪要_校对(2).docx"));
    EXPECT_TRUE(fs::exists(a.copy->path));
    EXPECT_TRUE(fs::exists(b.copy->path));
}

// 项目A/纪要.docx and 项目B/纪要.docx, checked in one session or in two: each report holds its own document's
// findings under its own heading, each reviewed copy is its own document's, and each document finds both again.
TEST_F(SessionFixture, twoDocumentsOfTheSameNameGetReportsOfTheirOwn)
{
    const fs::path a = dir / u8"项目A" / u8"纪要.docx", b = dir / u8"项目B" / u8"纪要.docx";
    fs::create_directories(a.parent_path());
    fs::create_directories(b.parent_path());
    fixtures::write_file(a, document_of({sentence(1)}));
    fixtures::write_file(b, document_of({sentence(2)}));
    service.wrong = {sentence(1), sentence(2)};
    auto o = options();
    o.report_naming = analysis::ReportNaming::per_document;
    o.reviewed_copy = true;
    o.fresh = true;
    const fs::path results = dir / u8"分析结果";
    const auto texts = [](const fs::path& file) {
        std::vector<std::string> out;
        if (const auto r = platform::open_docx(file.string()))
            for (const auto& p : r->paragraphs) out.push_back(p.text);
        return out;
    };
    const auto holds = [&](const fs::path& file, const std::string& text) {
        const auto t = texts(file);
        return std::count_if(t.begin(), t.end(), [&](const std::string& p) { return p.find(text) != std::string::npos; });
    };
    const auto expect_own = [&](const CheckResult& r, const char8_t* report, const char8_t* copy) {
        EXPECT_EQ(r.report, results / report);
        ASSERT_TRUE(r.copy);
        EXPECT_EQ(r.copy->path, results / copy);
    };

    // Each in a session of its own, then both again in one session, in the other order.
    expect_own(check(o, a), u8"纪要_检测报告.docx", u8"纪要_校对.docx");
    expect_own(check(o, b), u8"纪要_检测报告(2).docx", u8"纪要_校对(2).docx");
    {
        analysis::CheckSession session(o, adapters());
        fakes::ScriptedFrontEnd quiet;
        expect_own(session.check(b, quiet), u8"纪要_检测报告(2).docx", u8"纪要_校对(2).docx");
        expect_own(session.check(a, quiet), u8"纪要_检测报告.docx", u8"纪要_校对.docx");
    }
    const fs::path first = results / u8"纪要_检测报告.docx", second = results / u8"纪要_检测报告(2).docx";
    EXPECT_EQ(holds(first, "所在文件夹：" + platform::utf8_from_path(a.parent_path())), 1);
    EXPECT_EQ(holds(second, "所在文件夹：" + platform::utf8_from_path(b.parent_path())), 1);
    EXPECT_EQ(holds(first, sentence(1)), 1);
    EXPECT_EQ(holds(first, sentence(2)), 0);
    EXPECT_EQ(holds(second, sentence(2)), 1);
    EXPECT_EQ(holds(second, sentence(1)), 0);
    EXPECT_EQ(holds(results / u8"纪要_校对.docx", sentence(2).substr(3)), 0);
    EXPECT_EQ(holds(results / u8"纪要_校对(2).docx", sentence(1).substr(3)), 0);
}

TEST_F(SessionFixture, aDocumentThatIsItsOwnReportIsRefused)
{
    fs::create_directories(dir / u8"分析结果");
    const fs::path own = dir / u8"分析结果" / u8"项目总结报告.docx";
    fixtures::write_file(own, document_of({sentence(1)}));
    const std::string before = fixtures::read_file(own);
    service.wrong = {sentence(1)};
    const CheckResult r = check(options(), own);
    EXPECT_EQ(r.open_failure.status, Status::document_is_report);
    EXPECT_TRUE(service.asked.empty());
    EXPECT_EQ(fixtures::read_file(own), before);
}

TEST_F(SessionFixture, aDocumentThatCannotBeReadSaysWhy)
{
    fixtures::write_file(doc, "这不是一个Word文档");
    EXPECT_EQ(check(options()).open_failure.status, Status::not_zip);
    EXPECT_EQ(check(options(), dir / u8"没有这个文件.docx").open_failure.status, Status::file_not_found);
}

// The reader and the reviewed copy parse the document the same way: text split by an XML comment inside a
// w:t counts the same characters in both, so the mark after it lands exactly.
TEST_F(SessionFixture, aCommentInsideATextIsReadAndMarkedAlike)
{
    const std::string wrong = "这个项目的第二段有一个明显的错别字。";
    fixtures::write_file(doc, fixtures::make_docx(R"(<w:p><w:r><w:t xml:space="preserve"> <!--c--> </w:t></w:r>)"
                                                  R"(<w:r><w:t>)" + wrong + "</w:t></w:r></w:p>"));
    service.wrong = {wrong};
    auto o = options();
    o.reviewed_copy = true;
    const CheckResult r = check(o);
    ASSERT_TRUE(r.copy);
    EXPECT_EQ(r.copy->counts.changes, 1u);
    EXPECT_EQ(r.copy->counts.on_paragraph, 0u);
}

// The built-in checker costs nothing and reads whatever a reader sees; the service, paid by the sentence, is
// sent what it always was, alone or beside the built-in checker.
TEST_F(SessionFixture, theBuiltInCheckerReadsEverythingAReaderSeesAndTheServiceItsOwnSentencesOnly)
{
    const std::string body = "这份文件的正文写得足够长，也足够清楚。";
    struct Case {
        const char* name;
        std::string xml;    // one place holding 再接再励
        std::string shown;  // the sentence the finding stands in
        std::vector<std::string> sent = {};  // what the service is asked about besides the body sentence
    };
    const std::vector<Case> cases = {
        {"short sentence", fixtures::para("全体同志要再接再励。"), "全体同志要再接再励。"},
        {"title", fixtures::para("全体同志要再接再励", "Title"), "全体同志要再接再励。"},
        {"heading", fixtures::para("再接再励", "1"), "再接再励。"},
        {"short table cell", "<w:tbl><w:tr><w:tc>" + fixtures::para("再接再励的人") + "</w:tc></w:tr></w:tbl>",
         "再接再励的人。"},
        {"short piece of a long paragraph", fixtures::para("这一段前半句写得足够长也清楚。再接再励。"), "再接再励。",
         {"这一段前半句写得足够长也清楚。"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::write_file(doc, fixtures::make_docx(fixtures::para(body) + c.xml));
        std::vector<std::string> sent = {body};
        sent.insert(sent.end(), c.sent.begin(), c.sent.end());
        fs::remove_all(dir / u8"分析结果");

        const CheckResult local = check(options(Engine::local));
        ASSERT_EQ(local.findings.size(), 1u);
        EXPECT_EQ(local.findings[0].sentence.text, c.shown);
        EXPECT_EQ(entries().count(c.shown), 1u);

        // With both, the built-in checker still finds it; the service is asked about the body sentence only.
        service.asked.clear();
        fs::remove_all(dir / u8"分析结果");
        auto both = options(Engine::both);
        both.fresh = true;
        const CheckResult merged = check(both);
        EXPECT_EQ(service.asked, sent);
        ASSERT_EQ(merged.findings.size(), 1u);
        EXPECT_EQ(merged.findings[0].sentence.text, c.shown);

        service.asked.clear();
        auto service_only = options(Engine::service);
        service_only.fresh = true;
        const CheckResult paid = check(service_only);
        EXPECT_EQ(service.asked, sent);
        EXPECT_TRUE(paid.findings.empty());
    }
}

// What a front end shows comes with the result: the paragraph a finding stands in, as read for the check, and
// where each wrong stretch lies in its sentence, in characters, past characters GBK lacks or spells in one byte.
TEST_F(SessionFixture, theResultCarriesTheParagraphsAndEachStretchInCharacters)
{
    const std::string slip = "ab😀Ｃ请在会议前把项目文件的的目录整理好。后面还有一句。";
    fixtures::write_file(doc, document_of({sentence(1), slip}));
    const CheckResult r = check(options(Engine::local));
    ASSERT_EQ(r.findings.size(), 1u);
    const auto& f = r.findings[0];
    ASSERT_EQ(f.stretches.size(), f.reply.item.vec_fragment.size());
    ASSERT_EQ(r.paragraphs.count(1), 1u);
    EXPECT_EQ(r.paragraphs.at(1), slip);
    EXPECT_EQ(r.paragraphs.count(0), 0u);  // no finding there
    const std::u32string text = analysis::to_u32(f.reply.text);
    const auto& stretch = f.stretches[0];
    EXPECT_EQ(analysis::to_utf8(text.substr(stretch.begin, stretch.end - stretch.begin)),
              f.reply.item.vec_fragment[0].ori_frag);
    EXPECT_EQ(text.substr(stretch.begin, 2), U"的的");
}

// Each document its own report, named after the whole file name: two names alike in their first six characters
// no longer share one. The report opens with which document, when, by whom and how much, counted again after
// each check, while the entries stay as the report's own record.
TEST_F(SessionFixture, aDocumentsOwnReportIsNamedAfterItAndOpensWithItsHeading)
{
    const fs::path draft = dir / u8"项目总结报告初稿.docx";
    const fs::path final_ = dir / u8"项目总结报告终稿.docx";
    fixtures::write_file(draft, document_of({sentence(1), sentence(2), sentence(3)}));
    fixtures::write_file(final_, document_of({sentence(4)}));
    service.wrong = {sentence(2)};
    auto o = options();
    o.report_naming = analysis::ReportNaming::per_document;
    auto a = adapters();
    a.local_time = [] { return "2026-12-15 20:00"; };

    const auto paragraphs = [](const fs::path& report) {
        std::vector<std::string> out;
        if (const auto r = platform::open_docx(report.string()))
            for (const auto& p : r->paragraphs) out.push_back(p.text);
        return out;
    };
    {
        analysis::CheckSession session(o, a);
        fakes::ScriptedFrontEnd quiet;
        const CheckResult first = session.check(draft, quiet);
        EXPECT_EQ(first.report, dir / u8"分析结果" / u8"项目总结报告初稿_检测报告.docx");
        EXPECT_TRUE(first.heading_failure.ok());
        service.wrong = {sentence(4)};
        const CheckResult second = session.check(final_, quiet);
        EXPECT_EQ(second.report, dir / u8"分析结果" / u8"项目总结报告终稿_检测报告.docx");
    }
    const std::vector<std::string> expected = {
        "检测报告：项目总结报告初稿.docx",
        "文档：项目总结报告初稿.docx",
        "所在文件夹：" + platform::utf8_from_path(dir.path()),
        "检测时间：2026-12-15 20:00",
        "检测方式：在线服务",
        "检测了 3 句，其中 1 句有错误，共 1 处",
        "按来源：在线服务 1 处",
        "错误写法",
        sentence(2),
    };
    auto got = paragraphs(dir / u8"分析结果" / u8"项目总结报告初稿_检测报告.docx");
    ASSERT_GE(got.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + expected.size()), expected);
    EXPECT_EQ(paragraphs(dir / u8"分析结果" / u8"项目总结报告终稿_检测报告.docx").at(1), "文档：项目总结报告终稿.docx");

    // Checked again with one more finding: one heading, counted anew, and the old entry not written twice.
    service.wrong = {sentence(2), sentence(3)};
    o.fresh = true;
    {
        analysis::CheckSession session(o, a);
        fakes::ScriptedFrontEnd quiet;
        session.check(draft, quiet);
    }
    got = paragraphs(dir / u8"分析结果" / u8"项目总结报告初稿_检测报告.docx");
    EXPECT_EQ(std::count(got.begin(), got.end(), "检测报告：项目总结报告初稿.docx"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "检测了 3 句，其中 2 句有错误，共 2 处"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), sentence(2)), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), sentence(3)), 1);

    // Stopped after its first sentence, the heading says how much is left; the next check completes it.
    const fs::path third = dir / u8"第三稿.docx";
    const fs::path third_report = dir / u8"分析结果" / u8"第三稿_检测报告.docx";
    fixtures::write_file(third, document_of({sentence(5), sentence(6), sentence(7)}));
    service.wrong = {sentence(5)};
    {
        analysis::CheckSession session(o, a);
        Meddling stopping;
        stopping.cancel_after = 1;
        session.check(third, stopping);
    }
    got = paragraphs(third_report);
    EXPECT_EQ(std::count(got.begin(), got.end(), "检测了 1 句，其中 1 句有错误，共 1 处"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "检测中途停止：全文 3 句，还有 2 句没有检测"), 1);
    {
        analysis::CheckSession session(o, a);
        fakes::ScriptedFrontEnd quiet;
        session.check(third, quiet);
    }
    got = paragraphs(third_report);
    EXPECT_EQ(std::count(got.begin(), got.end(), "检测了 3 句，其中 1 句有错误，共 1 处"), 1);
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& p) { return p.starts_with("检测中途停止"); }), 0);
}

// The built-in checker leaves Japanese alone; in a Japanese document a heading without kana is Japanese too,
// and is not read. The same heading in a Chinese document is.
TEST_F(SessionFixture, aJapaneseDocumentsShortHeadingsAreLeftAlone)
{
    const std::string heading = fixtures::para("【様式１】", "1");
    fixtures::write_file(doc, fixtures::make_docx(heading + fixtures::para("これは日本語の文章です。よろしくお願いします。")));
    EXPECT_TRUE(check(options(Engine::local)).findings.empty());
    fixtures::write_file(doc, fixtures::make_docx(heading + fixtures::para(sentence(1))));
    EXPECT_EQ(check(options(Engine::local)).findings.size(), 1u);
}
