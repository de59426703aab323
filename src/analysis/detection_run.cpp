#include "analysis/detection_run.h"

#include "analysis/correction_client.h"

#include <algorithm>
#include <functional>
#include <random>
#include <thread>

namespace analysis {

namespace {

// Findings waiting to be written, and what became of them. With records, what the report holds is recorded
// as soon as it is written.
class HeldBack {
public:
    HeldBack(Report& report, RunSummary& summary, RecordedResults* records)
        : report_(report), summary_(summary), records_(records)
    {
    }

    // Writes the findings held back, with the finding of `sentence` after them when given.
    void save(const std::string* sentence = nullptr, const CorrectionReply* finding = nullptr)
    {
        if (finding) {
            waiting_.push_back(*finding);
            sentences_.push_back(*sentence);
        }
        if (waiting_.empty()) return;
        const platform::Outcome saved = report_.append(waiting_);
        if (!saved) {
            summary_.save_failure = saved.failure();
            return;
        }
        if (records_) records_->record_in_report(sentences_);
        summary_.saved += waiting_.size();
        waiting_.clear();
        sentences_.clear();
    }
    std::size_t size() const { return waiting_.size(); }
    // The finding of this sentence is waiting to be written.
    bool holds(const std::string& sentence) const
    {
        return std::find(sentences_.begin(), sentences_.end(), sentence) != sentences_.end();
    }

private:
    Report& report_;
    RunSummary& summary_;
    RecordedResults* records_;
    std::vector<CorrectionReply> waiting_;
    std::vector<std::string> sentences_;  // whose findings wait, in the same order
};

}  // namespace

namespace {

// The run over `count` sentences: text(i) is the i-th sentence as sent, check(i, waits) asks about it.
RunSummary run(Report& report, const std::string& report_path, std::size_t count,
               const std::function<const std::string&(std::size_t)>& text,
               const std::function<SentenceCheck(std::size_t, const RequestWaits&)>& check, RunFrontEnd& front,
               std::ostream& trace, RunPacing pacing, RecordedResults* records)
{
    if (!pacing.sleep) pacing.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    if (!pacing.random) {
        pacing.random = [gen = std::mt19937_64(std::random_device{}()),
                         dist = std::uniform_real_distribution<double>(0.0, 1.0)]() mutable { return dist(gen); };
    }
    RunSummary summary;
    summary.sentences = count;
    summary.report_path = full_report_path(report_path);
    HeldBack held_back(report, summary, records);

    // The trace reaches its reader at least this often; flushing after every sentence of an unpaced run
    // would cost a write per sentence.
    constexpr auto flush_every = std::chrono::milliseconds(100);
    auto flushed_at = std::chrono::steady_clock::now();
    const auto pause = [&] {
        const double seconds = pacing.base_seconds + pacing.spread_seconds * pacing.random();
        if (const auto now = std::chrono::steady_clock::now(); seconds > 0 || now - flushed_at >= flush_every) {
            trace.flush();
            flushed_at = now;
        }
        if (seconds > 0) pacing.sleep(seconds);
    };
    const RequestWaits waits{pacing.sleep, pause};

    front.open(count);
    for (std::size_t ii = 0; ii < count; ++ii) {
        if (front.poll_cancel(std::chrono::milliseconds(10))) {
            summary.cancelled = true;
            break;
        }
        const std::string& sentence = text(ii);
        if (const auto known = records ? records->find(sentence) : std::nullopt) {
            if (known->finding) {
                ++summary.findings;
                front.found(ii, *known->finding, known->substituted_chars);
            }
            // The same sentence earlier in this run: its finding may still be waiting to be written.
            if (known->in_report || held_back.holds(sentence)) {
                ++summary.skipped;
            } else {
                ++summary.reused;
                if (known->finding)
                    held_back.save(&sentence, &*known->finding);
                else
                    records->record_in_report({sentence});
            }
            ++summary.handled;
            front.progress(ii + 1);
            continue;
        }
        const SentenceCheck sentence_check = check(ii, waits);
        if (sentence_check.substituted_chars) ++summary.substituted;
        trace << sentence << '\n';
        // Recorded before anything else happens, so that an end of the process at any later moment cannot cost
        // this answer.
        if (records && sentence_check.failure.ok())
            records->record_answer(sentence, sentence_check.finding, sentence_check.substituted_chars);
        if (sentence_check.finding) {
            // What earlier pieces of a sentence found is kept even when a later piece failed.
            trace << dump_reply(*sentence_check.finding) << '\n';
            ++summary.findings;
            front.found(ii, *sentence_check.finding, sentence_check.substituted_chars);
            held_back.save(&sentence, &*sentence_check.finding);
        }
        if (stops_further_requests(sentence_check.failure.status)) {
            // Every later request would fail the same way; this sentence counts as not checked.
            summary.stopped_by = sentence_check.failure;
            break;
        }
        if (!sentence_check.failure.ok()) {
            ++summary.failed_requests;
            summary.last_failure = sentence_check.failure;
        }
        ++summary.handled;
        pause();
        front.progress(ii + 1);
    }
    trace.flush();
    front.close();
    held_back.save();
    summary.unsaved = held_back.size();
    return summary;
}

}  // namespace

RunSummary run_sentences(CorrectionClient& client, Report& report, const std::string& report_path,
                         const TextList& sentences, RunFrontEnd& front, std::ostream& trace, RunPacing pacing,
                         RecordedResults* records)
{
    return run(
        report, report_path, sentences.size(), [&](std::size_t i) -> const std::string& { return sentences[i]; },
        [&](std::size_t i, const RequestWaits& waits) { return check_sentence(client, sentences[i], waits); }, front,
        trace, std::move(pacing), records);
}

RunSummary run_sentences(TextAIAnalyse& analyser, const TextList& sentences, RunFrontEnd& front, std::ostream& trace,
                         RunPacing pacing, RecordedResults* records)
{
    return run_sentences(*analyser.client, *analyser.report, analyser.report_path(), sentences, front, trace,
                         std::move(pacing), records);
}

RunSummary run_sentences(CorrectionClient& client, Report& report, const std::string& report_path,
                         const std::vector<Sentence>& sentences, const Document& document, RunFrontEnd& front,
                         std::ostream& trace, RunPacing pacing, RecordedResults* records)
{
    return run(
        report, report_path, sentences.size(), [&](std::size_t i) -> const std::string& { return sentences[i].text; },
        [&](std::size_t i, const RequestWaits& waits) { return check_sentence(client, sentences[i], document, waits); },
        front, trace, std::move(pacing), records);
}

RunSummary run_sentences(TextAIAnalyse& analyser, const std::vector<Sentence>& sentences, RunFrontEnd& front,
                         std::ostream& trace, RunPacing pacing, RecordedResults* records)
{
    return run_sentences(*analyser.client, *analyser.report, analyser.report_path(), sentences, analyser.document,
                         front, trace, std::move(pacing), records);
}

namespace {

// What the records spared: only a run with records has such lines.
void add_record_lines(std::vector<std::string>& lines, const RunSummary& s)
{
    if (s.skipped > 0) lines.push_back("有" + std::to_string(s.skipped) + "句此前已经检测过，这次跳过");
    if (s.reused > 0) lines.push_back("有" + std::to_string(s.reused) + "句沿用了已记录的检测结果，没有再次发送");
}

}  // namespace

std::vector<std::string> closing_lines(const RunSummary& s)
{
    std::vector<std::string> lines = {"已经检测完成"};
    if (s.saved > 0) {
        lines.push_back("并且生成了一个“分析结果”文件夹到本地");
        lines.push_back("报告：" + s.report_path);
    } else if (s.findings == 0) {
        lines.push_back(s.failed_requests == s.handled && s.handled > 0 ? "没有得到任何检测结果，没有生成报告"
                                                                        : "没有发现错误，没有生成报告");
    } else if (s.unsaved == 0) {
        // Every finding was in the report already.
        lines.push_back("报告：" + s.report_path);
    }
    add_record_lines(lines, s);
    if (s.cancelled)
        lines.push_back("检测已取消，完成了" + std::to_string(s.handled) + "/" + std::to_string(s.sentences) + "句");
    if (s.failed_requests > 0)
        lines.push_back("有" + std::to_string(s.failed_requests) + "句检测失败，最后一次的原因：" +
                        platform::describe(s.last_failure));
    if (s.unsaved > 0)
        lines.push_back("有" + std::to_string(s.unsaved) + "条结果未能写入报告：" + platform::describe(s.save_failure));
    if (s.substituted > 0)
        lines.push_back("有" + std::to_string(s.substituted) + "句含有无法发送的字符，已用“?”代替后检测");
    return lines;
}

std::vector<std::string> stopped_lines(const RunSummary& s)
{
    std::vector<std::string> lines = {platform::describe(s.stopped_by)};
    if (s.stopped_by.status == platform::Status::keys_refused)
        lines.push_back("检测已停止，请检查你的api信息");
    else
        lines.push_back("检测已停止，还有" + std::to_string(s.unchecked()) + "句没有检测");
    if (s.saved > 0) {
        lines.push_back("已写入报告的结果保留在“分析结果”文件夹中");
        lines.push_back("报告：" + s.report_path);
    }
    add_record_lines(lines, s);
    if (s.failed_requests > 0)
        lines.push_back("有" + std::to_string(s.failed_requests) + "句检测失败，最后一次的原因：" +
                        platform::describe(s.last_failure));
    if (s.unsaved > 0)
        lines.push_back("有" + std::to_string(s.unsaved) + "条结果未能写入报告：" + platform::describe(s.save_failure));
    return lines;
}

}  // namespace analysis
