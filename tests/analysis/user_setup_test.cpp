// What every front end takes from the libraries rather than making its own: the store opened with a notice and
// read in plain values, the engines' names, the sum of several runs, and the findings laid out line by line.
#include "analysis/finding_lines.h"
#include "analysis/user_store.h"
#include "fixtures/docx_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using analysis::Engine;
using platform::Status;

namespace {

#ifdef _WIN32
// The variable naming the user's data folder there; "" removes a variable.
constexpr const char* data_home = "LOCALAPPDATA";
void set_variable(const char* name, const std::string& value)
{
    _putenv_s(name, value.c_str());
}
void remove_variable(const char* name)
{
    _putenv_s(name, "");
}
#else
// Elsewhere the data folder comes from XDG_DATA_HOME.
constexpr const char* data_home = "XDG_DATA_HOME";
void set_variable(const char* name, const std::string& value)
{
    // The 1 makes setenv replace any value already there.
    setenv(name, value.c_str(), 1);
}
void remove_variable(const char* name)
{
    unsetenv(name);
}
#endif

// Sets an environment variable for the life of the object, then puts back what was there.
class EnvironmentVariable {
public:
    // The old value is copied into old_ before set_variable, because the pointer getenv returns
    // need not stay valid once the environment changes.
    EnvironmentVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        set_variable(name, value);
    }
    // Puts back the saved value, or removes the variable if it had none. name_ is a bare pointer,
    // so the name passed in must outlive the object; string constants do.
    ~EnvironmentVariable()
    {
        if (old_)
            set_variable(name_, *old_);
        else
            remove_variable(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Positions are in the service's own units; in the FindingLines test these are GBK byte offsets,
// not characters.
analysis::ErrorFragment service_fragment(std::int64_t begin, std::int64_t end, std::string wrong, std::string right)
{
    analysis::ErrorFragment f;
    f.begin_pos = begin;
    f.end_pos = end;
    f.ori_frag = std::move(wrong);
    f.correct_frag = std::move(right);
    return f;
}

}  // namespace

TEST(UserStore, lookingForAStoreMakesNoneAndDecisionsComeBackAsLearnedPairsAndCounts)
{
    fixtures::TempDir dir;
    const fs::path path = dir / "data" / "results.sqlite3";
    // Looking for a store that is not there returns nullptr, and the check below shows it does not
    // even create the folder.
    EXPECT_EQ(analysis::UserStore::open_existing(path), nullptr);
    EXPECT_FALSE(fs::exists(dir / "data"));

    auto opened = analysis::UserStore::open(path);
    ASSERT_TRUE(opened) << opened.message();
    analysis::UserStore& store = **opened;
    EXPECT_TRUE(store.in_use());
    const analysis::ErrorFragment account = service_fragment(6, 10, "帐号", "账号");
    store.record_decision("我们的帐号已经开通。", account, "/甲/合同.docx", platform::Decision::rejected);
    EXPECT_TRUE(store.learned_exceptions().empty());  // turned down in one document: not yet
    store.record_decision("请保管好帐号和密码。", account, "/乙/纪要.docx", platform::Decision::ignored);
    // Once the pair has been turned down in a second document, it is learned: it comes back once,
    // with its source and both documents.
    const auto learned = store.learned_exceptions();
    ASSERT_EQ(learned.size(), 1u);
    EXPECT_EQ(learned[0].pair.ori_frag, "帐号");
    EXPECT_EQ(learned[0].pair.correct_frag, "账号");
    EXPECT_EQ(learned[0].pair.source, "service");
    EXPECT_EQ(learned[0].documents.size(), 2u);
    const auto counts = store.decision_counts();
    ASSERT_EQ(counts.size(), 1u);
    // Rejected and ignored both count towards learning, but decision_counts keeps them apart, one
    // each.
    EXPECT_EQ(counts[0].rejected, 1u);
    EXPECT_EQ(counts[0].ignored, 1u);

    const auto forgotten = store.forget_learned_exceptions();
    ASSERT_TRUE(forgotten) << forgotten.message();
    // forget_learned_exceptions reports how many exceptions it removed: here the one learned pair.
    EXPECT_EQ(*forgotten, 1u);
    EXPECT_TRUE(store.learned_exceptions().empty());
    // Made now: found again where it is.
    EXPECT_NE(analysis::UserStore::open_existing(path), nullptr);
}

TEST(UserStore, theDefaultPlaceIsTheUsersDataFolderAndAPlaceThatCannotBeWrittenIsToldOfOnce)
{
    fixtures::TempDir dir;
    std::vector<platform::Failure> told;
    const auto notice = [&told](const platform::Failure& f) { told.push_back(f); };
    {
        // The inner block restores the variable before the second half, which reuses told and
        // relies on it still being empty.
        const EnvironmentVariable data(data_home, (dir / "data").string());
        const auto store = analysis::UserStore::open_default(notice);
        ASSERT_NE(store, nullptr);
        // The store is placed at <data home>/chengwenxia/results.sqlite3, with its folders
        // created.
        EXPECT_TRUE(fs::exists(dir / "data" / "chengwenxia" / "results.sqlite3"));
        EXPECT_TRUE(told.empty());
    }
    // Its folder would have to be made inside a file.
    fixtures::write_file(dir / "file", "x");
    const EnvironmentVariable data(data_home, (dir / "file").string());
    // With the data home pointing at a file, no store comes back and the notice is called exactly
    // once.
    EXPECT_EQ(analysis::UserStore::open_default(notice), nullptr);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].status, Status::store_not_used);
}

TEST(UserSetup, everyEngineIsFoundByItsNameAndNoOtherNameIsOne)
{
    // The names come back in the order service, local, both, and each one maps back to its engine.
    EXPECT_EQ(analysis::engine_names(), (std::vector<std::string>{"service", "local", "both"}));
    for (const Engine e : {Engine::service, Engine::local, Engine::both})
        EXPECT_EQ(analysis::engine_named(analysis::engine_name(e)), e);
    // Only exact names match: a different case, another word or a trailing space gives nothing.
    for (const char* other : {"", "Service", "online", "both "}) EXPECT_FALSE(analysis::engine_named(other)) << other;
}

TEST(UserSetup, runsAddUpInEveryCountWhileTheFirstKeepsItsOwnFailuresAndReport)
{
    using S = analysis::RunSummary;
    // Member pointers to every count let one loop fill and check them all; a count missing from
    // this list is not tested.
    const std::vector<std::size_t S::*> counts = {&S::sentences,       &S::handled,     &S::findings, &S::saved,
                                                  &S::already_held,    &S::skipped,     &S::reused,   &S::unsaved,
                                                  &S::failed_requests, &S::substituted, &S::rewritten};
    S total, run;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        total.*counts[i] = i + 1;
        // total holds i+1 and run holds 100(i+1), so every sum must be 101(i+1); for example
        // sentences is 1+100=101.
        run.*counts[i] = 100 * (i + 1);
    }
    total.report_path = "一.docx";
    run.report_path = "二.docx";
    run.stopped_by = platform::fail(Status::daily_quota);
    total += run;
    for (std::size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(total.*counts[i], 101 * (i + 1)) << i;
    EXPECT_EQ(total.report_path, "一.docx");
    // run was stopped by daily_quota and names its own report, but after += the left side keeps
    // "一.docx" and stays not stopped.
    EXPECT_FALSE(total.stopped());
}

TEST(FindingLines, eachStretchWithItsCorrectionSourceAndParagraphAndDismissedOnesLeftOut)
{
    analysis::CheckResult result;
    // 甲乙的的目录。: 的的 is characters 2–4, GBK bytes 4–8; the service quotes no stretch for it.
    analysis::PlacedFinding doubled;
    doubled.sentence.origin.paragraph = 3;
    doubled.sentence.origin.begin = 5;
    doubled.sentence.origin.end = 12;
    doubled.reply.text = "甲乙的的目录。";
    doubled.reply.item.vec_fragment = {service_fragment(4, 8, "", "的"), service_fragment(8, 12, "目录", "目次")};
    doubled.reply.item.vec_fragment[1].rule = "typo.sound";
    doubled.reply.item.vec_fragment[1].reason = "「目录」在此不通";
    // Stretches are character ranges in the sentence: {2,4} covers 的的 and {4,6} covers 目录.
    doubled.stretches = {{2, 4}, {4, 6}};
    // A finding whose paragraph the result did not keep.
    analysis::PlacedFinding elsewhere;
    elsewhere.sentence.origin.paragraph = 7;
    elsewhere.reply.text = "帐号已开通。";
    elsewhere.reply.item.vec_fragment = {service_fragment(0, 4, "帐号", "账号")};
    elsewhere.stretches = {{0, 2}};
    result.findings = {doubled, elsewhere};
    result.paragraphs[3] = "第一段。甲乙的的目录。";

    const auto lines = analysis::finding_lines(result);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].finding, 0u);
    EXPECT_EQ(lines[0].fragment, 0u);
    EXPECT_EQ(lines[0].wrong, (analysis::CharRange{2, 4}));
    EXPECT_EQ(lines[0].wrong_text, "的的");  // the sentence's own characters where the checker quotes none
    ASSERT_TRUE(lines[0].correction);
    EXPECT_EQ(*lines[0].correction, "的");
    // The corrected sentence replaces characters 2–4 with the correction: 甲乙 + 的 + 目录。 gives
    // 甲乙的目录。.
    EXPECT_EQ(lines[0].corrected, "甲乙的目录。");
    EXPECT_EQ(lines[0].source, "在线服务");
    EXPECT_EQ(lines[0].citation, "");
    ASSERT_NE(lines[0].paragraph, nullptr);
    EXPECT_EQ(*lines[0].paragraph, "第一段。甲乙的的目录。");
    // in_paragraph is the sentence's origin begin and end, taken as they are.
    EXPECT_EQ(lines[0].in_paragraph, (analysis::CharRange{5, 12}));
    EXPECT_EQ(lines[1].wrong_text, "目录");
    // A fragment with the rule "typo.sound" gets its own source label and a citation built from
    // its reason, whereas the first fragment, with no rule, shows the service label and no
    // citation.
    EXPECT_EQ(lines[1].source, "内置检查·同音字");
    EXPECT_EQ(lines[1].citation, "来源：同音字（「目录」在此不通）");  // the finding's own reason
    EXPECT_EQ(lines[2].finding, 1u);
    // Paragraph 7 is not in result.paragraphs, so the line has no paragraph text.
    EXPECT_EQ(lines[2].paragraph, nullptr);
    EXPECT_EQ(lines[2].in_paragraph, (analysis::CharRange{0, 0}));

    const auto kept =
        analysis::finding_lines(result, [](const std::string& sentence, const analysis::ErrorFragment& f) {
            return sentence == "甲乙的的目录。" && f.ori_frag == "目录";
        });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].fragment, 0u);
    EXPECT_EQ(kept[1].finding, 1u);
}
