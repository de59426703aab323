// The run: requests, held-back findings, pacing and stopping, against a recording report.
#include "analysis/detection_run.h"
#include "analysis/recorded_results.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <sstream>

using analysis::CorrectionReply;
using analysis::EcnetResult;
using platform::Status;

namespace {

CorrectionReply finding(const std::string& sentence)
{
    CorrectionReply r;
    r.text = sentence;
    r.item.vec_fragment.push_back({0, 2, "", ""});
    r.item.correct_query = sentence;
    return r;
}

// Answers each sentence from a script: a finding, a clean reply, or a failure (the next ones given for it
// first, then its standing one).
class ScriptedClient final : public analysis::CorrectionClient {
public:
    std::map<std::string, std::deque<Status>> next_failures;
    std::map<std::string, Status> failures;
    std::set<std::string> wrong;
    std::vector<std::string> asked;
    std::vector<std::string>* events = nullptr;

    EcnetResult ecnet(const std::string& sentence) override
    {
        asked.push_back(sentence);
        if (events) events->push_back("ask " + sentence);
        if (auto& next = next_failures[sentence]; !next.empty()) {
            const Status s = next.front();
            next.pop_front();
            return {platform::fail(s), false};
        }
        if (const auto it = failures.find(sentence); it != failures.end()) return {platform::fail(it->second), false};
        CorrectionReply clean;
        clean.text = sentence;
        return {wrong.count(sentence) ? finding(sentence) : clean, false};
    }
};

// Records every batch it is given; the next `fail_next` appends fail.
class RecordingReport final : public analysis::Report {
public:
    int fail_next = 0;
    std::vector<std::vector<std::string>> batches;  // sentences of each successful append
    std::vector<std::string>* events = nullptr;

    platform::Outcome append(const std::vector<CorrectionReply>& findings) override
    {
        if (events) events->push_back("append " + std::to_string(findings.size()));
        if (fail_next > 0) {
            --fail_next;
            return platform::fail(Status::write_failed, {}, ENOSPC);
        }
        std::vector<std::string> texts;
        for (const auto& f : findings) texts.push_back(f.text);
        batches.push_back(texts);
        return {};
    }
};

// Never cancels unless told to at a given poll; records progress.
class ScriptedFrontEnd final : public analysis::RunFrontEnd {
public:
    std::size_t cancel_at_poll = SIZE_MAX;
    std::size_t polls = 0;
    std::vector<std::size_t> progress_values;
    std::vector<std::size_t> found_at;  // sentence numbers of the findings passed on

    void open(std::size_t) override {}
    bool poll_cancel(std::chrono::milliseconds) override { return polls++ == cancel_at_poll; }
    void progress(std::size_t done) override { progress_values.push_back(done); }
    void close() override {}
    void found(std::size_t sentence, const CorrectionReply&, bool) override { found_at.push_back(sentence); }
};

// Records kept in memory, telling what happens to them.
class MemoryRecords final : public analysis::RecordedResults {
public:
    std::map<std::string, analysis::RecordedAnswer> answers;
    std::vector<std::string>* events = nullptr;

    std::optional<analysis::RecordedAnswer> find(const std::string& sentence) override
    {
        const auto it = answers.find(sentence);
        return it == answers.end() ? std::nullopt : std::optional(it->second);
    }
    void record_answer(const std::string& sentence, const std::optional<CorrectionReply>& finding,
                       bool substituted_chars) override
    {
        if (events) events->push_back("record " + sentence);
        answers[sentence] = {finding, substituted_chars, !finding};
    }
    void record_in_report(const std::vector<std::string>& sentences) override
    {
        for (const auto& s : sentences) {
            if (events) events->push_back("holds " + s);
            answers[s].in_report = true;
        }
    }
};

struct RunFixture : testing::Test {
    ScriptedClient client;
    RecordingReport report;
    ScriptedFrontEnd front;
    std::ostringstream trace;
    std::vector<double> pauses;
    const analysis::TextList sentences = {"第一句话写得很好没有问题。", "第二句话里面有一个错别字。",
                                          "第三句话里面也有错别字。"};

    analysis::RunSummary run() { return run(sentences); }
    analysis::RunSummary run(const analysis::TextList& list, analysis::RecordedResults* records = nullptr)
    {
        return analysis::run_sentences(client, report, "分析结果/报告.docx", list, front, trace,
                                       {.base_seconds = 0.5,
                                        .spread_seconds = 0.1,
                                        .sleep = [this](double s) { pauses.push_back(s); },
                                        .random = [] { return 0.25; }},
                                       records);
    }
};

}  // namespace

TEST_F(RunFixture, findingsGoToTheReportAndEverySentenceIsPaced)
{
    client.wrong = {sentences[1]};
    const auto s = run();
    EXPECT_EQ(client.asked, sentences);
    EXPECT_EQ(report.batches, (std::vector<std::vector<std::string>>{{sentences[1]}}));
    EXPECT_EQ(pauses, (std::vector<double>{0.525, 0.525, 0.525}));
    EXPECT_EQ(front.progress_values, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(s.findings, 1u);
    EXPECT_EQ(s.saved, 1u);
    EXPECT_EQ(s.unsaved, 0u);
    EXPECT_TRUE(s.report_path.ends_with("/分析结果/报告.docx")) << s.report_path;
    EXPECT_EQ(trace.str().find(sentences[0] + "\n" + sentences[1] + "\n"), 0u);
}

TEST_F(RunFixture, aFindingThatCannotBeSavedIsWrittenWithTheNext)
{
    client.wrong = {sentences[1], sentences[2]};
    report.fail_next = 1;
    const auto s = run();
    EXPECT_EQ(report.batches, (std::vector<std::vector<std::string>>{{sentences[1], sentences[2]}}));
    EXPECT_EQ(s.saved, 2u);
    EXPECT_EQ(s.unsaved, 0u);
}

TEST_F(RunFixture, findingsStillUnsavedAtTheEndAreCountedWithTheReason)
{
    client.wrong = {sentences[1], sentences[2]};
    report.fail_next = 3;  // both saves during the run and the last attempt after it
    const auto s = run();
    EXPECT_TRUE(report.batches.empty());
    EXPECT_EQ(s.saved, 0u);
    EXPECT_EQ(s.unsaved, 2u);
    EXPECT_EQ(s.save_failure.status, Status::write_failed);
    const auto lines = analysis::closing_lines(s);
    EXPECT_EQ(lines.back().rfind("有2条结果未能写入报告：写入文件失败：", 0), 0u) << lines.back();
}

TEST_F(RunFixture, refusedKeysStopTheRunAtOnce)
{
    client.failures = {{sentences[0], Status::keys_refused}};
    const auto s = run();
    EXPECT_EQ(client.asked.size(), 1u);
    EXPECT_EQ(s.stopped_by.status, Status::keys_refused);
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(analysis::stopped_lines(s)[0], "鉴权失败：API Key或Secret Key不正确");
}

struct QuotaRun : RunFixture, testing::WithParamInterface<std::pair<Status, const char*>> {};

TEST_P(QuotaRun, aUsedUpQuotaStopsTheRunAtOnceAndKeepsWhatWasFound)
{
    const auto [status, told] = GetParam();
    client.wrong = {sentences[0]};
    client.failures = {{sentences[1], status}};
    const auto s = run();
    EXPECT_EQ(client.asked, (std::vector<std::string>{sentences[0], sentences[1]}));
    EXPECT_EQ(pauses.size(), 1u);
    EXPECT_EQ(s.stopped_by.status, status);
    EXPECT_EQ(s.failed_requests, 0u);  // the stopped sentence is among the unchecked, not the failed
    EXPECT_EQ(report.batches, (std::vector<std::vector<std::string>>{{sentences[0]}}));
    const auto lines = analysis::stopped_lines(s);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], told);
    EXPECT_EQ(lines[1], "检测已停止，还有2句没有检测");
    EXPECT_EQ(lines[2], "已写入报告的结果保留在“分析结果”文件夹中");
    EXPECT_EQ(lines[3], "报告：" + s.report_path);
}

INSTANTIATE_TEST_SUITE_P(Quotas, QuotaRun,
                         testing::Values(std::pair{Status::daily_quota, "今日调用次数已用完（日配额超限）"},
                                         std::pair{Status::total_quota, "调用总次数已用完"},
                                         std::pair{Status::cluster_limit, "服务的调用总量已达上限"}));

TEST_F(RunFixture, piecesOfALongSentenceAndRetriesWaitThroughThePacing)
{
    std::string long_sentence;
    for (int i = 0; i < 300; ++i) long_sentence += "长";  // 600 bytes of GBK: two requests
    client.next_failures[sentences[1]] = {Status::qps_limit};
    const auto s = run({long_sentence, sentences[1]});
    EXPECT_EQ(client.asked.size(), 4u);
    EXPECT_EQ(s.failed_requests, 0u);
    // Between the pieces, after the sentence; before the retry, after the sentence.
    EXPECT_EQ(pauses, (std::vector<double>{0.525, 0.525, 1.0, 0.525}));
}

TEST_F(RunFixture, failedRequestsAreCountedAndTheRunGoesOn)
{
    client.failures = {{sentences[0], Status::qps_limit}, {sentences[2], Status::network_timeout}};
    const auto s = run();
    // The first sentence is sent three times (QPS limit: two retries), the others once.
    EXPECT_EQ(client.asked,
              (std::vector<std::string>{sentences[0], sentences[0], sentences[0], sentences[1], sentences[2]}));
    EXPECT_EQ(s.failed_requests, 2u);
    EXPECT_EQ(s.last_failure.status, Status::network_timeout);
    EXPECT_EQ(pauses, (std::vector<double>{1.0, 2.0, 0.525, 0.525, 0.525}));
}

TEST_F(RunFixture, cancelAtAPollSendsNothingMore)
{
    front.cancel_at_poll = 1;
    const auto s = run();
    EXPECT_EQ(client.asked.size(), 1u);
    EXPECT_TRUE(s.cancelled);
    EXPECT_EQ(s.handled, 1u);
    EXPECT_EQ(analysis::closing_lines(s)[2], "检测已取消，完成了1/3句");
}

TEST_F(RunFixture, withRecordsEachAnswerIsRecordedBeforeAnythingElseAndAFindingOnceTheReportHoldsIt)
{
    std::vector<std::string> events;
    client.events = report.events = &events;
    MemoryRecords records;
    records.events = &events;
    client.wrong = {sentences[1]};
    client.failures = {{sentences[2], Status::network_timeout}};
    const auto s = run(sentences, &records);
    EXPECT_EQ(events, (std::vector<std::string>{"ask " + sentences[0], "record " + sentences[0], "ask " + sentences[1],
                                                "record " + sentences[1], "append 1", "holds " + sentences[1],
                                                "ask " + sentences[2]}));
    // A failed request leaves nothing recorded: the next run sends the sentence again.
    EXPECT_EQ(records.answers.count(sentences[2]), 0u);
    EXPECT_EQ(s.failed_requests, 1u);
}

TEST_F(RunFixture, recordedSentencesAreNotSentAndTheirFindingsReachTheReportOnce)
{
    MemoryRecords records;
    const analysis::TextList list = {"此前检测过没有错误的句子。", "此前检测过并且已在报告中的句子。",
                                     "为另一份文档检测过的有错句子。", "为另一份文档检测过的无错句子。",
                                     "从来没有检测过的句子。"};
    records.answers[list[0]] = {std::nullopt, false, true};
    records.answers[list[1]] = {finding(list[1]), false, true};
    records.answers[list[2]] = {finding(list[2]), true, false};
    records.answers[list[3]] = {std::nullopt, false, false};
    const auto s = run(list, &records);
    EXPECT_EQ(client.asked, (std::vector<std::string>{list[4]}));
    EXPECT_EQ(pauses.size(), 1u);
    EXPECT_EQ(report.batches, (std::vector<std::vector<std::string>>{{list[2]}}));
    EXPECT_EQ(front.found_at, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(front.progress_values, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
    for (const auto& sentence : list) EXPECT_TRUE(records.answers[sentence].in_report) << sentence;
    EXPECT_EQ(trace.str(), list[4] + "\n");
    EXPECT_EQ(s.skipped, 2u);
    EXPECT_EQ(s.reused, 2u);
    EXPECT_EQ(s.handled, 5u);
    EXPECT_EQ(s.findings, 2u);
    EXPECT_EQ(s.saved, 1u);
    const auto lines = analysis::closing_lines(s);
    EXPECT_EQ(lines, (std::vector<std::string>{"已经检测完成", "并且生成了一个“分析结果”文件夹到本地",
                                               "报告：" + s.report_path, "有2句此前已经检测过，这次跳过",
                                               "有2句沿用了已记录的检测结果，没有再次发送"}));
}

TEST_F(RunFixture, aRepeatedSentenceWhoseFindingIsStillHeldBackIsWrittenOnce)
{
    MemoryRecords records;
    client.wrong = {sentences[1]};
    report.fail_next = 1;
    const auto s = run({sentences[1], sentences[0], sentences[1]}, &records);
    EXPECT_EQ(client.asked, (std::vector<std::string>{sentences[1], sentences[0]}));
    EXPECT_EQ(report.batches, (std::vector<std::vector<std::string>>{{sentences[1]}}));
    EXPECT_EQ(front.found_at, (std::vector<std::size_t>{0, 2}));
    EXPECT_TRUE(records.answers[sentences[1]].in_report);
    EXPECT_EQ(s.unsaved, 0u);
}
