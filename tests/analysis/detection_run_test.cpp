// The run: requests, held-back findings, pacing and stopping, against a recording report.
#include "analysis/detection_run.h"
#include "analysis/recorded_results.h"
#include "fakes/run_fakes.h"
#include "platform/file_system.h"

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

using fakes::finding;
using fakes::MemoryRecords;
using fakes::RecordingReport;
using fakes::ScriptedClient;
using fakes::ScriptedFrontEnd;

// Shared setup: a scripted service client, a report that records each batch it saves, a scripted
// front end for progress, findings and cancel, and a trace of the sentences sent.
struct RunFixture : testing::Test {
    ScriptedClient client;
    RecordingReport report;
    ScriptedFrontEnd front;
    std::ostringstream trace;
    // Each requested sleep is recorded here instead of slept, so tests compare the exact pacing.
    std::vector<double> pauses;
    const analysis::TextList sentences = {"第一句话写得很好没有问题。", "第二句话里面有一个错别字。",
                                          "第三句话里面也有错别字。"};

    analysis::RunSummary run() { return run(sentences); }
    analysis::RunSummary run(const analysis::TextList& list, analysis::RecordedResults* records = nullptr,
                             analysis::CorrectionClient* local = nullptr)
    {
        return run_all(list, records, local).summary;
    }
    analysis::RunResult run_all(const analysis::TextList& list, analysis::RecordedResults* records = nullptr,
                                analysis::CorrectionClient* local = nullptr, bool each = true)
    {
        // With a local checker the service slot is null, so only the built-in checker answers. The
        // random value is fixed at 0.25, and the expected pause 0.525 equals 0.5 + 0.1 × 0.25.
        analysis::DetectionRun r({.service = local ? nullptr : &client, .local = local}, report, records,
                                 {.base_seconds = 0.5,
                                  .spread_seconds = 0.1,
                                  .sleep = [this](double s) { pauses.push_back(s); },
                                  .random = [] { return 0.25; }},
                                 trace);
        // Saving each finding as it arrives is on unless run_all is called with each = false, as
        // in the batching test.
        if (each) r.save_each_finding();
        return r.run(list, front);
    }
};

}  // namespace

TEST_F(RunFixture, findingsGoToTheReportAndEverySentenceIsPaced)
{
    client.wrong = {sentences[1]};
    const auto s = run();
    EXPECT_EQ(client.asked, sentences);
    EXPECT_EQ(report.batches, (std::vector<std::vector<std::string>>{{sentences[1]}}));
    // One pause after each of the three sentences, 0.525 apiece.
    EXPECT_EQ(pauses, (std::vector<double>{0.525, 0.525, 0.525}));
    // Progress is reported once per handled sentence, counting from 1.
    EXPECT_EQ(front.progress_values, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(s.findings, 1u);
    EXPECT_EQ(s.saved, 1u);
    EXPECT_EQ(s.unsaved, 0u);
    // The trace starts with the sent sentences in order, one per line.
    EXPECT_EQ(trace.str().find(sentences[0] + "\n" + sentences[1] + "\n"), 0u);
}

TEST_F(RunFixture, aFindingThatCannotBeSavedIsWrittenWithTheNext)
{
    client.wrong = {sentences[1], sentences[2]};
    // The first save fails. The held finding goes out together with the next one in a single
    // batch, so both count as saved.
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
    // The last closing line starts with the unsaved count and the save failure's description.
    // rfind(prefix, 0) == 0 tests that prefix.
    EXPECT_EQ(lines.back().rfind("有2条结果未能写入报告：写入文件失败：", 0), 0u) << lines.back();
}

TEST_F(RunFixture, refusedKeysStopTheRunAtOnce)
{
    // keys_refused on the very first sentence, so nothing else is asked and no pause follows.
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
    // Each parameter pairs a quota status with the line stopped_lines must start with.
    const auto [status, told] = GetParam();
    client.wrong = {sentences[0]};
    client.failures = {{sentences[1], status}};
    const auto s = run();
    // The stop comes at the second sentence. The third is never asked, and the only pause is the
    // one after the first sentence.
    EXPECT_EQ(client.asked, (std::vector<std::string>{sentences[0], sentences[1]}));
    EXPECT_EQ(pauses.size(), 1u);
    EXPECT_EQ(s.stopped_by.status, status);
    EXPECT_EQ(s.failed_requests, 0u);  // the stopped sentence is among the unchecked, not the failed
    // The finding made before the stop is still saved.
    EXPECT_EQ(report.batches, (std::vector<std::vector<std::string>>{{sentences[0]}}));
    const auto lines = analysis::stopped_lines(s);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], told);
    // Two unchecked: the stopped sentence and the one after it.
    EXPECT_EQ(lines[1], "检测已停止，还有2句没有检测");
    EXPECT_EQ(lines[2], "已写入报告的结果保留在“分析结果”文件夹中");
    EXPECT_EQ(lines[3], "报告：" + platform::path_as_shown(s.report_path));
}

INSTANTIATE_TEST_SUITE_P(Quotas, QuotaRun,
                         testing::Values(std::pair{Status::daily_quota, "今日调用次数已用完（日配额超限）"},
                                         std::pair{Status::total_quota, "调用总次数已用完"},
                                         std::pair{Status::cluster_limit, "服务的调用总量已达上限"}));

TEST_F(RunFixture, piecesOfALongSentenceAndRetriesWaitThroughThePacing)
{
    std::string long_sentence;
    for (int i = 0; i < 300; ++i) long_sentence += "长";  // 600 bytes of GBK: two requests
    // The second sentence meets qps_limit once, and its retry is answered.
    client.next_failures[sentences[1]] = {Status::qps_limit};
    const auto s = run({long_sentence, sentences[1]});
    // Four requests: two pieces of the long sentence, then the second sentence and its retry.
    EXPECT_EQ(client.asked.size(), 4u);
    EXPECT_EQ(s.failed_requests, 0u);
    // Between the pieces, after the sentence; before the retry, after the sentence.
    EXPECT_EQ(pauses, (std::vector<double>{0.525, 0.525, 1.0, 0.525}));
}

TEST_F(RunFixture, failedRequestsAreCountedAndTheRunGoesOn)
{
    // qps_limit on every try of the first sentence, and a timeout on the third.
    client.failures = {{sentences[0], Status::qps_limit}, {sentences[2], Status::network_timeout}};
    const auto s = run();
    // The first sentence is sent three times (QPS limit: two retries), the others once.
    EXPECT_EQ(client.asked,
              (std::vector<std::string>{sentences[0], sentences[0], sentences[0], sentences[1], sentences[2]}));
    EXPECT_EQ(s.failed_requests, 2u);
    EXPECT_EQ(s.last_failure.status, Status::network_timeout);
    // The first sentence's two retries wait 1.0 then 2.0 seconds, doubling. Then each of the three
    // sentences gets its 0.525 pause, including the timed-out third, which is not retried.
    EXPECT_EQ(pauses, (std::vector<double>{1.0, 2.0, 0.525, 0.525, 0.525}));
}

TEST_F(RunFixture, cancelAtAPollSendsNothingMore)
{
    // Cancel is seen at the first poll, after the first sentence, so one of three is asked and
    // handled.
    front.cancel_at_poll = 1;
    const auto s = run();
    EXPECT_EQ(client.asked.size(), 1u);
    EXPECT_TRUE(s.cancelled);
    EXPECT_EQ(s.handled, 1u);
    EXPECT_EQ(analysis::closing_lines(s)[2], "检测已取消，完成了1/3句");
}

TEST_F(RunFixture, withRecordsEachAnswerIsRecordedBeforeAnythingElse)
{
    std::vector<std::string> events;
    // Client, report and records append to one event list, so the order across them can be
    // checked.
    client.events = report.events = &events;
    MemoryRecords records;
    records.events = &events;
    client.wrong = {sentences[1]};
    client.failures = {{sentences[2], Status::network_timeout}};
    const auto s = run(sentences, &records);
    // Each answer is recorded right after it is asked and before the report's append. The failed
    // third sentence adds only its ask.
    EXPECT_EQ(events, (std::vector<std::string>{"ask " + sentences[0], "record " + sentences[0], "ask " + sentences[1],
                                                "record " + sentences[1], "append 1", "ask " + sentences[2]}));
    // A failed request leaves nothing recorded: the next run sends the sentence again.
    EXPECT_EQ(records.answers.count(sentences[2]), 0u);
    EXPECT_EQ(s.failed_requests, 1u);
}

TEST_F(RunFixture, recordedSentencesAreNotSentAndAFindingTheReportHoldsIsNotWrittenAgain)
{
    MemoryRecords records;
    // own_record: the report itself tells which findings it already holds, listed in held.
    report.own_record = true;
    const analysis::TextList list = {"此前检测过没有错误的句子。", "此前检测过并且已在报告中的句子。",
                                     "为另一份文档检测过的有错句子。", "从来没有检测过的句子。"};
    records.answers[list[0]] = {std::nullopt, false};
    records.answers[list[1]] = {finding(list[1]), false};
    records.answers[list[2]] = {finding(list[2]), true};
    report.held = {list[1]};
    // The first three sentences are already recorded, so they are not sent. Only list[3] reaches
    // the client, the trace and a pause.
    const auto s = run(list, &records);
    EXPECT_EQ(client.asked, (std::vector<std::string>{list[3]}));
    EXPECT_EQ(pauses.size(), 1u);
    EXPECT_EQ(report.batches, (std::vector<std::vector<std::string>>{{list[2]}}));
    // found_at lists the indexes of sentences with findings: list[1] and list[2], both from
    // records.
    EXPECT_EQ(front.found_at, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(front.progress_values, (std::vector<std::size_t>{1, 2, 3, 4}));
    EXPECT_EQ(trace.str(), list[3] + "\n");
    EXPECT_EQ(s.skipped, 2u);
    EXPECT_EQ(s.reused, 1u);
    EXPECT_EQ(s.already_held, 1u);
    EXPECT_EQ(s.handled, 4u);
    // Findings are 2 (list[1] and list[2]), but only list[2] is written, since the report already
    // holds list[1].
    EXPECT_EQ(s.findings, 2u);
    EXPECT_EQ(s.saved, 1u);
}

TEST_F(RunFixture, aRepeatedSentenceIsWrittenOnceToAReportThatIsItsOwnRecord)
{
    MemoryRecords records;
    report.own_record = true;
    client.wrong = {sentences[1]};
    // The first save fails and the finding stays held. The repeat of sentences[1] at index 2 is
    // not sent again, and the report still ends with a single entry.
    report.fail_next = 1;
    const auto s = run({sentences[1], sentences[0], sentences[1]}, &records);
    EXPECT_EQ(client.asked, (std::vector<std::string>{sentences[1], sentences[0]}));
    EXPECT_EQ(report.entries(), 1u);
    EXPECT_EQ(front.found_at, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(s.unsaved, 0u);
}

// A sentence answered only in part (a piece of a long sentence failed) counts as failed: nothing of it is
// written or recorded, so the next run asks again and writes it whole, once.
TEST_F(RunFixture, aPartAnswerIsNeitherWrittenNorRecorded)
{
    MemoryRecords records;
    std::string long_sentence = "错";
    for (int i = 0; i < 300; ++i) long_sentence += "长";
    long_sentence += "。";
    // 1 + 300 + 1 characters, too long for one request, so the sentence is cut into the two pieces
    // asserted next.
    const std::vector<analysis::SentencePiece> pieces = analysis::cut_for_request(long_sentence);
    ASSERT_EQ(pieces.size(), 2u);
    // The first piece yields a finding and the second times out. That finding must not come
    // through for the sentence.
    client.wrong = {pieces[0].text};
    client.failures = {{pieces[1].text, Status::network_timeout}};
    const auto s = run({long_sentence}, &records);
    EXPECT_EQ(s.failed_requests, 1u);
    EXPECT_EQ(s.findings, 0u);
    EXPECT_TRUE(report.batches.empty());
    EXPECT_TRUE(records.answers.empty());
}

// The built-in checker answers faster than a report is saved: several findings go in one save, and every
// one of them is written once.
TEST_F(RunFixture, findingsThatComeFasterThanASaveAreSavedTogether)
{
    // Passed as the local checker, so no service is used and no pause is requested.
    ScriptedClient local;
    analysis::TextList list;
    for (int i = 0; i < 40; ++i) {
        list.push_back("第" + std::to_string(i) + "句有一个错别字。");
        local.wrong.insert(list.back());
    }
    // Each save takes 20 ms, so findings pile up while a save runs and the next save takes all of
    // them.
    report.takes = std::chrono::milliseconds(20);
    const auto r = run_all(list, nullptr, &local, false);
    EXPECT_EQ(r.summary.saved, list.size());
    EXPECT_EQ(report.entries(), list.size());
    // Fewer than 20 batches for 40 findings shows that saves were shared.
    EXPECT_LT(report.batches.size(), list.size() / 2);
    EXPECT_TRUE(pauses.empty());  // the built-in checker alone does not pause
    ASSERT_EQ(r.findings.size(), list.size());
    // Each finding keeps its sentence index: the eighth finding is sentence 7.
    EXPECT_EQ(r.findings[7].sentence, 7u);
}

TEST_F(RunFixture, theFilterRemovesFragmentsAndAnAnswerLeftWithoutAnyIsNoFinding)
{
    client.wrong = {sentences[1], sentences[2]};
    // The filter edits each reply before it is judged. Emptying sentences[1]'s fragments turns its
    // answer into no finding.
    analysis::DetectionRun r({.service = &client,
                              .filter = [&](const std::string& sentence, CorrectionReply& reply) {
                                  if (sentence == sentences[1]) reply.item.vec_fragment.clear();
                              }},
                             report, nullptr, {.base_seconds = 0, .spread_seconds = 0}, trace);
    const auto result = r.run(sentences, front);
    EXPECT_EQ(result.summary.findings, 1u);
    ASSERT_EQ(result.findings.size(), 1u);
    // Only sentences[2], at index 2, remains a finding.
    EXPECT_EQ(result.findings[0].sentence, 2u);
}
