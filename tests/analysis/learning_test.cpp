// Learning from a reviewed copy the user worked on: each finding found again by its sentence and neighbours,
// decided accepted, rejected, open or rewritten; rejections kept out of later checks, a pair rejected in two
// documents kept out everywhere.
#include "analysis/check_session.h"
#include "analysis/learning.h"
#include "fakes/run_fakes.h"
#include "fixtures/docx_builder.h"
#include "platform/results_store.h"

#include <gtest/gtest.h>

#include <filesystem>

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

    // Checks the document with a reviewed copy; the copy's path.
    fs::path check(const std::string& name, const std::vector<std::string>& paragraphs)
    {
        fixtures::write_file(dir / name, fixtures::make_docx(body_of(paragraphs)));
        analysis::CheckOptions o;
        o.engine = analysis::Engine::service;
        o.report_folder = dir / "分析结果";
        o.interval_seconds = 0;
        o.reviewed_copy = true;
        analysis::CheckAdapters a;
        a.store = store.get();
        a.make_service = [this](const analysis::ServiceCredentials&, const std::string&) {
            return std::make_unique<Lent>(service);
        };
        analysis::CheckSession session(o, a);
        fakes::ScriptedFrontEnd front;
        const auto r = session.check(dir / name, front);
        EXPECT_TRUE(r.copy && r.copy->failure.ok());
        return r.copy ? r.copy->path : fs::path();
    }
};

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
    fs::remove_all(dir / "分析结果");
    analysis::CheckOptions o;
    o.report_folder = dir / "分析结果";
    o.engine = analysis::Engine::service;
    o.interval_seconds = 0;
    analysis::CheckAdapters a;
    a.store = store.get();
    a.make_service = [this](const analysis::ServiceCredentials&, const std::string&) {
        return std::make_unique<Lent>(service);
    };
    fakes::ScriptedFrontEnd front;
    EXPECT_TRUE(analysis::CheckSession(o, a).check(dir / "合同.docx", front).findings.empty());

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
    fixtures::write_file(dir / "收据.docx", fixtures::make_docx(body_of({"甲方已收到全部款项并出具收据。"})));
    EXPECT_TRUE(analysis::CheckSession(o, a).check(dir / "收据.docx", front).findings.empty());

    // Forgotten: reported again, except where a sentence's own rejection stands.
    EXPECT_EQ(*store->forget_learned_exceptions(), 1u);
    EXPECT_EQ(analysis::CheckSession(o, a).check(dir / "收据.docx", front).findings.size(), 1u);
}

TEST_F(LearnFixture, nothingIsLearnedFromACopyThatIsNotOurs)
{
    fixtures::write_file(dir / "别人的_校对.docx", fixtures::make_docx(body_of({s1})));
    const auto learned = analysis::learn_from_copy(*store, dir / "别人的_校对.docx");
    EXPECT_EQ(learned.status(), platform::Status::copy_not_ours);
    EXPECT_TRUE(store->decision_counts().empty());
}
