// Learning from a reviewed copy the user worked on: each finding found again by its sentence and neighbours,
// decided accepted, rejected, open or rewritten; rejections kept out of later checks, a pair rejected in two
// documents kept out everywhere.
#include "analysis/check_session.h"
#include "analysis/decisions.h"
#include "analysis/learning.h"
#include "fakes/run_fakes.h"
#include "fixtures/docx_builder.h"
#include "platform/file_system.h"
#include "platform/results_store.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class Lent final : public analysis::CorrectionClient {
public:
    explicit Lent(fakes::ScriptedClient& c) : c_(c) {}
    analysis::EcnetResult ecnet(const std::string& s) override { return c_.ecnet(s); }

private:
    fakes::ScriptedClient& c_;
};

std::string body_of(const std::vector<std::string>& paragraphs)
{
    std::string body;
    for (const auto& p : paragraphs) body += fixtures::para(p);
    return body;
}

// The sentences, and each with its first character corrected to 正 (what the scripted service finds).
const std::string s1 = "甲方应当在合同签订后十日内付款。";
const std::string s2 = "乙方负责按时交付全部设备和资料。";
const std::string fixed1 = "正方应当在合同签订后十日内付款。";
const std::string fixed2 = "正方负责按时交付全部设备和资料。";
const std::string plain = "本合同一式两份，双方各执一份为凭。";

struct LearnFixture : testing::Test {
    fixtures::TempDir dir;
    fakes::ScriptedClient service;
    std::unique_ptr<platform::ResultsStore> store;

    LearnFixture()
    {
        auto opened = platform::ResultsStore::open((dir / "data" / "results.sqlite3").string());
        if (opened) store = std::move(*opened);
        service.wrong = {s1, s2};
    }

    // Checks the document in the folder as it stands, with the service and a reviewed copy.
    analysis::CheckResult check_as_is(const std::string& name)
    {
        analysis::CheckOptions o;
        o.engine = analysis::Engine::service;
        o.report_folder = dir / u8"分析结果";
        o.interval_seconds = 0;
        o.reviewed_copy = true;
        analysis::CheckAdapters a;
        a.store = store.get();
        a.make_service = [this](const analysis::ServiceCredentials&, const std::string&) {
            return std::make_unique<Lent>(service);
        };
        analysis::CheckSession session(o, a);
        fakes::ScriptedFrontEnd front;
        return session.check(dir / name, front);
    }

    // Writes the document and checks it with a reviewed copy; the copy's path.
    fs::path check(const std::string& name, const std::vector<std::string>& paragraphs)
    {
        fixtures::write_file(dir / name, fixtures::make_docx(body_of(paragraphs)));
        const auto r = check_as_is(name);
        EXPECT_TRUE(r.copy && r.copy->failure.ok());
        return r.copy ? r.copy->path : fs::path();
    }
};

// What a user does with our changes in one paragraph of the copy (counting every paragraph of the body).
enum class Hand { leave, accept, reject };

// The copy's package as a user leaves it: in each paragraph our changes accepted, rejected or left as
// hand(paragraph) says, then `added` paragraphs of their own put above the first.
std::string worked_on(const std::string& package, const std::function<Hand(std::size_t)>& hand, std::size_t added = 0)
{
    auto parts = fixtures::parts_of(package);
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(parts["word/document.xml"].c_str(), pugi::parse_full | pugi::parse_ws_pcdata));
    pugi::xml_node body = doc.document_element().child("w:body");
    std::size_t index = 0;
    for (pugi::xml_node p = body.child("w:p"); p; p = p.next_sibling("w:p"), ++index) {
        const Hand h = hand(index);
        if (h == Hand::leave) continue;
        std::vector<pugi::xml_node> ins, del;
        for (pugi::xml_node n = p.first_child(); n; n = n.next_sibling()) {
            if (std::strcmp(n.name(), "w:ins") == 0) ins.push_back(n);
            if (std::strcmp(n.name(), "w:del") == 0) del.push_back(n);
        }
        const auto unwrap = [&](pugi::xml_node change) {
            for (const pugi::xpath_node& t : change.select_nodes(".//w:delText")) t.node().set_name("w:t");
            while (pugi::xml_node child = change.first_child()) p.insert_move_before(child, change);
            p.remove_child(change);
        };
        for (auto n : (h == Hand::accept ? del : ins)) p.remove_child(n);
        for (auto n : (h == Hand::accept ? ins : del)) unwrap(n);
    }
    for (std::size_t k = 0; k < added; ++k) {
        pugi::xml_document extra;
        extra.load_string(fixtures::para("用户在前面加上的第" + std::to_string(k + 1) + "段。").c_str());
        body.prepend_copy(extra.first_child());
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    parts["word/document.xml"] = out.str();
    std::vector<fixtures::Part> list;
    for (auto& [name, data] : parts) list.push_back({name, data});
    return fixtures::make_zip(list);
}

struct Worked {
    const char* name;
    std::vector<std::string> document;  // the checked document's paragraphs
    // The copy as the user left it: its paragraphs, or nothing to leave the copy as written (changes open).
    std::optional<std::vector<std::string>> left_as;
    std::size_t accepted, rejected, open, rewritten;
};

const Worked worked[] = {
    {"accepted", {s1 + plain}, std::vector<std::string>{fixed1 + plain}, 1, 0, 0, 0},
    {"rejected", {s1 + plain}, std::vector<std::string>{s1 + plain}, 0, 1, 0, 0},
    {"open", {s1 + plain}, std::nullopt, 0, 0, 1, 0},
    {"rewritten", {s1 + plain}, std::vector<std::string>{"双方约定付款方式另行商定。" + plain}, 0, 0, 0, 1},
    {"paragraphsAddedAbove",
     {plain, s1 + plain},
     std::vector<std::string>{"新加的第一段。", "新加的第二段。", plain, fixed1 + plain},
     1, 0, 0, 0},
    {"oneAcceptedOneRejected", {s1 + s2}, std::vector<std::string>{fixed1 + s2}, 1, 1, 0, 0},
    // The same sentence in two places, with different neighbours and different decisions.
    {"sameSentenceTwice",
     {plain + s1, s2 + s1},
     std::vector<std::string>{plain + fixed1, fixed2 + s1},
     2, 1, 0, 0},
};

struct LearnCase : LearnFixture, testing::WithParamInterface<Worked> {};

}  // namespace

TEST_P(LearnCase, eachFindingIsDecidedByItsSentenceAndNeighbours)
{
    const Worked& c = GetParam();
    const fs::path copy = check("合同.docx", c.document);
    ASSERT_FALSE(copy.empty());
    if (c.left_as) fixtures::write_file(copy, fixtures::make_docx(body_of(*c.left_as)));
    const auto learned = analysis::learn_from_copy(*store, copy);
    ASSERT_TRUE(learned) << learned.message();
    EXPECT_EQ(learned->accepted, c.accepted);
    EXPECT_EQ(learned->rejected, c.rejected);
    EXPECT_EQ(learned->open, c.open);
    EXPECT_EQ(learned->rewritten, c.rewritten);
}

INSTANTIATE_TEST_SUITE_P(Worked, LearnCase, testing::ValuesIn(worked),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LearnFixture, aRejectedFindingIsNotReportedAgainAndTwoDocumentsMakeAnException)
{
    const fs::path copy = check("合同.docx", {s1 + plain});
    fixtures::write_file(copy, fixtures::make_docx(body_of({s1 + plain})));
    ASSERT_TRUE(analysis::learn_from_copy(*store, copy));
    const auto counts = store->decision_counts();
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].source, "service");
    EXPECT_EQ(counts[0].rejected, 1u);

    // The next check of the document reports nothing for that sentence: the copy has no findings to mark.
    fs::remove_all(dir / u8"分析结果");
    analysis::CheckOptions o;
    o.report_folder = dir / u8"分析结果";
    o.engine = analysis::Engine::service;
    o.interval_seconds = 0;
    analysis::CheckAdapters a;
    a.store = store.get();
    a.make_service = [this](const analysis::ServiceCredentials&, const std::string&) {
        return std::make_unique<Lent>(service);
    };
    fakes::ScriptedFrontEnd front;
    EXPECT_TRUE(analysis::CheckSession(o, a).check(dir / u8"合同.docx", front).findings.empty());

    // 甲→正 rejected in a second document: learned, and no longer reported in a third.
    service.wrong.insert("甲方同意以上全部条款并签字盖章。");
    const fs::path second_copy = check("协议.docx", {"甲方同意以上全部条款并签字盖章。"});
    fixtures::write_file(second_copy, fixtures::make_docx(body_of({"甲方同意以上全部条款并签字盖章。"})));
    const auto learned = analysis::learn_from_copy(*store, second_copy);
    ASSERT_TRUE(learned) << learned.message();
    ASSERT_EQ(learned->new_exceptions.size(), 1u);
    EXPECT_EQ(learned->new_exceptions[0].pair.ori_frag, "甲");
    EXPECT_EQ(learned->new_exceptions[0].documents.size(), 2u);
    service.wrong.insert("甲方已收到全部款项并出具收据。");
    fixtures::write_file(dir / u8"收据.docx", fixtures::make_docx(body_of({"甲方已收到全部款项并出具收据。"})));
    EXPECT_TRUE(analysis::CheckSession(o, a).check(dir / u8"收据.docx", front).findings.empty());

    // Forgotten: reported again, except where a sentence's own rejection stands.
    EXPECT_EQ(*analysis::forget_learned_exceptions(*store), 1u);
    EXPECT_EQ(analysis::CheckSession(o, a).check(dir / u8"收据.docx", front).findings.size(), 1u);
}

// The user accepts our change in the copy, then dismisses the finding in a window (or the other way round): the
// decision taken last stands, whenever the copy is learned from. The copy's decisions date from its last save.
TEST_F(LearnFixture, theDecisionTakenLastStandsWhenTheCopyIsLearnedFromAfterIt)
{
    struct Case {
        const char* what;
        int copy_saved_seconds_from_now;
        bool still_dismissed;
        std::string document, sentence, fixed;
    };
    const std::vector<Case> cases = {
        {"accepted in the copy, then dismissed", -120, true, "合同.docx", s1, fixed1},
        {"dismissed, then accepted in the copy", 120, false, "协议.docx", s2, fixed2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path copy = check(c.document, {c.sentence + plain});
        ASSERT_FALSE(copy.empty());
        const auto record = store->copy_record(platform::utf8_from_path(copy));
        ASSERT_TRUE(record);
        fixtures::write_file(copy, fixtures::make_docx(body_of({c.fixed + plain})));
        fs::last_write_time(copy, fs::file_time_type::clock::now() + std::chrono::seconds(c.copy_saved_seconds_from_now));
        const std::string wrong = c.sentence.substr(0, 3);
        store->record_decision({c.sentence, wrong, "正", "service", record->document, platform::Decision::ignored});

        ASSERT_TRUE(analysis::learn_from_copy(*store, copy));
        EXPECT_EQ(analysis::dismissed_in(*store, c.sentence).size(), c.still_dismissed ? 1u : 0u);
    }
}

TEST_F(LearnFixture, nothingIsLearnedFromACopyThatIsNotOurs)
{
    fixtures::write_file(dir / u8"别人的_校对.docx", fixtures::make_docx(body_of({s1})));
    const auto learned = analysis::learn_from_copy(*store, dir / u8"别人的_校对.docx");
    EXPECT_EQ(learned.status(), platform::Status::copy_not_ours);
    EXPECT_TRUE(store->decision_counts().empty());
}


namespace {

// Paragraphs alike but for one word in the middle: each stretch has the same characters around it and the same
// neighbours as far as a few characters reach.
std::vector<std::string> alike(std::size_t n)
{
    static const char* const words[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(std::string("甲方应当于收到本通知后第") + words[i] + "个工作日内完成全部整改工作。");
    return out;
}

struct Repeated {
    std::size_t paragraphs;
    std::size_t rejected;  // which one the user rejects
    std::size_t added;     // paragraphs the user adds above
};

struct RepeatedCase : LearnFixture, testing::WithParamInterface<Repeated> {};

std::vector<Repeated> repeated_cases()
{
    std::vector<Repeated> out;
    for (const std::size_t n : {2u, 3u, 10u})
        for (const std::size_t at : std::set<std::size_t>{0, n / 2, n - 1})
            for (const std::size_t added : {0u, 2u}) out.push_back({n, at, added});
    return out;
}

}  // namespace

TEST_P(RepeatedCase, aDecisionLandsOnItsOwnSentenceAndTheOthersStayOpen)
{
    const Repeated& c = GetParam();
    const std::vector<std::string> paragraphs = alike(c.paragraphs);
    service.wrong.insert(paragraphs.begin(), paragraphs.end());
    const fs::path copy = check("通知.docx", paragraphs);
    ASSERT_FALSE(copy.empty());
    fixtures::write_file(copy, worked_on(fixtures::read_file(copy),
                                         [&](std::size_t p) { return p == c.rejected ? Hand::reject : Hand::leave; },
                                         c.added));

    const auto learned = analysis::learn_from_copy(*store, copy);
    ASSERT_TRUE(learned) << learned.message();
    EXPECT_EQ(learned->rejected, 1u);
    EXPECT_EQ(learned->accepted, 0u);
    EXPECT_EQ(learned->open, c.paragraphs - 1);
    EXPECT_EQ(learned->uncertain, 0u);
    for (std::size_t p = 0; p < c.paragraphs; ++p)
        EXPECT_EQ(analysis::dismissed_in(*store, paragraphs[p]).size(), p == c.rejected ? 1u : 0u) << "paragraph " << p;
}

INSTANTIATE_TEST_SUITE_P(Paragraphs, RepeatedCase, testing::ValuesIn(repeated_cases()), [](const auto& info) {
    return "of" + std::to_string(info.param.paragraphs) + "_rejected" + std::to_string(info.param.rejected) +
           "_added" + std::to_string(info.param.added);
});

TEST_F(LearnFixture, identicalParagraphsThatMovedCannotBeToldApartAndAreCountedOpen)
{
    // Five times the same sentence, the middle three with the same neighbours, then a paragraph added above:
    // the one rejected could be any of the middle three.
    const std::string same = "甲方应当于收到本通知后尽快完成全部整改工作。";
    service.wrong.insert(same);
    const fs::path copy = check("通知.docx", {same, same, same, same, same});
    ASSERT_FALSE(copy.empty());
    fixtures::write_file(copy, worked_on(fixtures::read_file(copy),
                                         [](std::size_t p) { return p == 2 ? Hand::reject : Hand::leave; }, 1));
    const auto learned = analysis::learn_from_copy(*store, copy);
    ASSERT_TRUE(learned) << learned.message();
    EXPECT_EQ(learned->rejected, 0u);
    EXPECT_EQ(learned->open, 5u);
    EXPECT_GT(learned->uncertain, 0u);
    EXPECT_TRUE(analysis::dismissed_in(*store, same).empty());
}

namespace {

struct Capped {
    const char* name;
    Hand hand;
    std::size_t accepted, rejected, open;
};

// A paragraph of twelve sentences with a finding each: the copy changes ten and lists two in a comment.
const Capped capped[] = {
    {"untouched", Hand::leave, 0, 0, 12},
    {"acceptAll", Hand::accept, 10, 0, 2},
    {"rejectAll", Hand::reject, 0, 10, 2},
};

struct CappedCase : LearnFixture, testing::WithParamInterface<Capped> {};

}  // namespace

TEST_P(CappedCase, findingsOnlyListedInACommentAreOpenAndNeverLearned)
{
    const Capped& c = GetParam();
    std::string paragraph;
    std::vector<std::string> sentences;
    for (int i = 1; i <= 12; ++i) {
        sentences.push_back("甲方第" + std::to_string(i) + "次付款应在验收合格以后办理。");
        paragraph += sentences.back();
    }
    service.wrong.insert(sentences.begin(), sentences.end());
    const fs::path copy = check("合同.docx", {paragraph});
    ASSERT_FALSE(copy.empty());
    fixtures::write_file(copy, worked_on(fixtures::read_file(copy), [&](std::size_t) { return c.hand; }));
    const auto learned = analysis::learn_from_copy(*store, copy);
    ASSERT_TRUE(learned) << learned.message();
    EXPECT_EQ(learned->accepted, c.accepted);
    EXPECT_EQ(learned->rejected, c.rejected);
    EXPECT_EQ(learned->open, c.open);
    EXPECT_EQ(learned->listed, 2u);
    const auto counts = store->decision_counts();
    EXPECT_EQ(counts.empty() ? 0u : counts[0].rejected, c.rejected);
    EXPECT_EQ(counts.empty() ? 0u : counts[0].accepted, c.accepted);
}

INSTANTIATE_TEST_SUITE_P(Copies, CappedCase, testing::ValuesIn(capped),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LearnFixture, anotherDocumentsCopyUnderAKnownCopysNameIsRefusedAndTheMovedCopyIsNot)
{
    const fs::path copy = check("合同.docx", {s1 + plain, s2});
    ASSERT_FALSE(copy.empty());
    // Another document, its own copy renamed to the known copy's name in another folder.
    service.wrong.insert("甲方收到货物后应当在三日内验收。");
    const fs::path other = check("验收.docx", {"甲方收到货物后应当在三日内验收。", plain});
    ASSERT_FALSE(other.empty());
    fs::create_directories(dir / u8"别处");
    fs::copy_file(other, dir / u8"别处" / copy.filename());
    const auto refused = analysis::learn_from_copy(*store, dir / u8"别处" / copy.filename());
    EXPECT_EQ(refused.status(), platform::Status::copy_not_ours);
    EXPECT_TRUE(store->decision_counts().empty());

    // The copy itself, moved there after the user rejected its changes: learned.
    fs::remove(dir / u8"别处" / copy.filename());
    fixtures::write_file(dir / u8"别处" / copy.filename(),
                         worked_on(fixtures::read_file(copy), [](std::size_t) { return Hand::reject; }));
    const auto learned = analysis::learn_from_copy(*store, dir / u8"别处" / copy.filename());
    ASSERT_TRUE(learned) << learned.message();
    EXPECT_EQ(learned->rejected, 2u);
}

TEST_F(LearnFixture, aCopyTheUserWorkedOnIsLearnedFromAndKeptBeforeTheNextCheckWritesItsPlace)
{
    const fs::path copy = check("合同.docx", {s1 + plain, s2});
    ASSERT_FALSE(copy.empty());

    // Checked again with the copy as written: replaced, nothing kept.
    const auto again = [&] { return check_as_is("合同.docx"); };
    const auto kept_files = [&] {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(copy.parent_path()))
            if (platform::utf8_from_path(e.path().filename()).find("（已编辑 ") != std::string::npos) out.push_back(e.path());
        return out;
    };
    EXPECT_FALSE(again().kept_copy);
    EXPECT_TRUE(kept_files().empty());

    // The user rejects the first change and saves: learned, kept, said; the next copy leaves the finding out.
    const std::string edited = worked_on(fixtures::read_file(copy), [](std::size_t p) { return p == 0 ? Hand::reject : Hand::leave; });
    fixtures::write_file(copy, edited);
    const analysis::CheckResult r = again();
    ASSERT_TRUE(r.kept_copy);
    ASSERT_TRUE(r.kept_copy->failure.ok()) << platform::describe(r.kept_copy->failure);
    EXPECT_EQ(r.kept_copy->learned.rejected, 1u);
    ASSERT_EQ(kept_files().size(), 1u);
    EXPECT_EQ(kept_files()[0], r.kept_copy->path);
    EXPECT_EQ(fixtures::read_file(r.kept_copy->path), edited);
    EXPECT_TRUE(platform::utf8_from_path(r.kept_copy->path.filename()).starts_with("合同_校对（已编辑 "));
    EXPECT_EQ(r.findings.size(), 1u);
    const auto lines = analysis::result_lines(r);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find("被编辑过") != std::string::npos && l.find(platform::path_as_shown(platform::utf8_from_path(r.kept_copy->path))) != std::string::npos;
    }));
    ASSERT_TRUE(r.copy && r.copy->failure.ok());
    EXPECT_NE(fixtures::read_file(copy), edited);
}

TEST_F(LearnFixture, aCopyRecordedByAnEarlierVersionIsStillLearnedFromAndWrittenAnewWithoutItsOldRows)
{
    const fs::path copy = check("合同.docx", {plain + s1, s2 + plain});
    ASSERT_FALSE(copy.empty());
    // The store as an earlier version left it: a row per finding with its whole sentence and a few characters
    // around the stretch, and none of the newer rows.
    const std::string key = platform::utf8_from_path(fs::absolute(copy).lexically_normal());
    const std::string document = platform::utf8_from_path(fs::absolute(dir / u8"合同.docx").lexically_normal());
    store.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "data" / "results.sqlite3").string().c_str(), &db), SQLITE_OK);
    const std::string sql =
        "DELETE FROM review_copies; DELETE FROM review_sentences; DELETE FROM review_stretches;"
        "INSERT INTO copy_marks VALUES ('" + key + "', 0, '" + document + "', '" + s1 + "', '一份为凭', '乙方负责按时', '',"
        " '方应当在合同', '甲', '正', 'service');"
        "INSERT INTO copy_marks VALUES ('" + key + "', 1, '" + document + "', '" + s2 + "', '日内付款', '本合同一式两', '',"
        " '方负责按时交', '乙', '正', 'service');";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    store = std::move(*platform::ResultsStore::open((dir / "data" / "results.sqlite3").string()));

    fixtures::write_file(copy, worked_on(fixtures::read_file(copy), [](std::size_t p) {
        return p == 0 ? Hand::accept : Hand::reject;
    }));
    const auto learned = analysis::learn_from_copy(*store, copy);
    ASSERT_TRUE(learned) << learned.message();
    EXPECT_EQ(learned->accepted, 1u);
    EXPECT_EQ(learned->rejected, 1u);
    EXPECT_EQ(analysis::dismissed_in(*store, s2).size(), 1u);

    // Written again: the copy's rows are the new ones only.
    store->record_copy(key, platform::CopyRecord{});
    const auto record = store->copy_record(key);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->sentences.empty());
}
