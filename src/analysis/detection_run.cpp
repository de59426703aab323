#include "analysis/detection_run.h"

#include "analysis/correction_client.h"

#include <filesystem>
#include <functional>
#include <random>
#include <thread>

namespace analysis {

namespace {

// The closing message names the report by its full path: a program started from a desktop menu runs in
// a folder the user did not choose (normally the home folder).
std::string full_path(const std::string& path)
{
    std::error_code ec;
    const auto full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

// Findings waiting to be written, and what became of them.
class HeldBack {
public:
    HeldBack(Report& report, RunSummary& summary) : report_(report), summary_(summary) {}

    // Writes the findings held back, with `finding` after them when given.
    void save(const CorrectionReply* finding = nullptr)
    {
        if (finding) waiting_.push_back(*finding);
        if (waiting_.empty()) return;
        const platform::Outcome saved = report_.append(waiting_);
        if (!saved) {
            summary_.save_failure = saved.failure();
            return;
        }
        summary_.saved += waiting_.size();
        waiting_.clear();
    }
    std::size_t size() const { return waiting_.size(); }

private:
    Report& report_;
    RunSummary& summary_;
    std::vector<CorrectionReply> waiting_;
};

// The run over `count` sentences: text(i) is the i-th sentence as sent, check(i, waits) asks about it.
RunSummary run(Report& report, const std::string& report_path, std::size_t count,
               const std::function<const std::string&(std::size_t)>& text,
               const std::function<SentenceCheck(std::size_t, const RequestWaits&)>& check, RunFrontEnd& front,
               std::ostream& trace, RunPacing pacing)
{
    if (!pacing.sleep) pacing.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    if (!pacing.random) {
        pacing.random = [gen = std::mt19937_64(std::random_device{}()),
                         dist = std::uniform_real_distribution<double>(0.0, 1.0)]() mutable { return dist(gen); };
    }
    RunSummary summary;
    summary.sentences = count;
    summary.report_path = full_path(report_path);
    HeldBack held_back(report, summary);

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
        const SentenceCheck sentence_check = check(ii, waits);
        if (sentence_check.substituted_chars) ++summary.substituted;
        trace << text(ii) << '\n';
        if (sentence_check.finding) {
            // What earlier pieces of a sentence found is kept even when a later piece failed.
            trace << dump_reply(*sentence_check.finding) << '\n';
            ++summary.findings;
            front.found(ii, *sentence_check.finding, sentence_check.substituted_chars);
            held_back.save(&*sentence_check.finding);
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
                         const TextList& sentences, RunFrontEnd& front, std::ostream& trace, RunPacing pacing)
{
    return run(
        report, report_path, sentences.size(), [&](std::size_t i) -> const std::string& { return sentences[i]; },
        [&](std::size_t i, const RequestWaits& waits) { return check_sentence(client, sentences[i], waits); }, front,
        trace, std::move(pacing));
}

RunSummary run_sentences(TextAIAnalyse& analyser, const TextList& sentences, RunFrontEnd& front, std::ostream& trace,
                         RunPacing pacing)
{
    return run_sentences(*analyser.client, *analyser.report, analyser.report_path(), sentences, front, trace,
                         std::move(pacing));
}

RunSummary run_sentences(CorrectionClient& client, Report& report, const std::string& report_path,
                         const std::vector<Sentence>& sentences, const Document& document, RunFrontEnd& front,
                         std::ostream& trace, RunPacing pacing)
{
    return run(
        report, report_path, sentences.size(),
        [&](std::size_t i) -> const std::string& { return sentences[i].text; },
        [&](std::size_t i, const RequestWaits& waits) { return check_sentence(client, sentences[i], document, waits); },
        front, trace, std::move(pacing));
}

RunSummary run_sentences(TextAIAnalyse& analyser, const std::vector<Sentence>& sentences, RunFrontEnd& front,
                         std::ostream& trace, RunPacing pacing)
{
    return run_sentences(*analyser.client, *analyser.report, analyser.report_path(), sentences, analyser.document,
                         front, trace, std::move(pacing));
}

std::vector<std::string> closing_lines(const RunSummary& s)
{
    std::vector<std::string> lines = {"已经检测完成"};
    if (s.saved > 0) {
        lines.push_back("并且生成了一个“分析结果”文件夹到本地");
        lines.push_back("报告：" + s.report_path);
    } else if (s.findings == 0) {
        lines.push_back(s.failed_requests == s.handled && s.handled > 0 ? "没有得到任何检测结果，没有生成报告"
                                                                        : "没有发现错误，没有生成报告");
    }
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
    if (s.failed_requests > 0)
        lines.push_back("有" + std::to_string(s.failed_requests) + "句检测失败，最后一次的原因：" +
                        platform::describe(s.last_failure));
    if (s.unsaved > 0)
        lines.push_back("有" + std::to_string(s.unsaved) + "条结果未能写入报告：" + platform::describe(s.save_failure));
    return lines;
}

}  // namespace analysis
