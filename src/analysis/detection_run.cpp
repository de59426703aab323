#include "analysis/detection_run.h"

#include "analysis/correction_client.h"

#include <filesystem>
#include <random>
#include <thread>

namespace analysis {

RunSummary run_sentences(TextAIAnalyse& analyser, const TextList& sentences, RunFrontEnd& front, std::ostream& trace,
                         RunPacing pacing)
{
    if (!pacing.sleep)
        pacing.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    if (!pacing.random) {
        pacing.random = [gen = std::mt19937_64(std::random_device{}()),
                         dist = std::uniform_real_distribution<double>(0.0, 1.0)]() mutable { return dist(gen); };
    }
    RunSummary summary;
    summary.sentences = sentences.size();
    // The closing message names the report by its full path: a program started from a desktop menu runs in
    // a folder the user did not choose (normally the home folder).
    std::error_code ec;
    const auto full = std::filesystem::absolute(analyser.report_path(), ec);
    summary.report_path = ec ? analyser.report_path() : full.lexically_normal().string();
    const std::size_t failures_before = analyser.failure_count();
    const std::size_t substituted_before = analyser.substituted_count();

    front.open(sentences.size());
    for (std::size_t ii = 0; ii < sentences.size(); ++ii) {
        if (front.poll_cancel(std::chrono::milliseconds(10))) {
            summary.cancelled = true;
            break;
        }
        const auto result = analyser.ai_analyse(sentences[ii]);
        trace << sentences[ii] << '\n';
        if (result) {
            trace << dump_reply(*result) << '\n';
            ++summary.findings;
            const SaveResult saved = analyser.save_analyse(*result);
            if (!saved) summary.save_failure = saved.reason;
        }
        trace.flush();
        ++summary.handled;
        if (analyser.keys_refused()) {
            // Every later request would be refused too.
            summary.keys_refused = true;
            break;
        }
        const double pause = pacing.base_seconds + pacing.spread_seconds * pacing.random();
        if (pause > 0) pacing.sleep(pause);
        front.progress(ii + 1);
    }
    front.close();
    if (analyser.pending_count() > 0) {
        const SaveResult last = analyser.flush_pending();
        if (!last) summary.save_failure = last.reason;
    }
    summary.saved = analyser.saved_count();
    summary.unsaved = analyser.pending_count();
    summary.failed_requests = analyser.failure_count() - failures_before;
    summary.substituted = analyser.substituted_count() - substituted_before;
    summary.last_failure = analyser.last_failure();
    return summary;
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
    if (s.cancelled) lines.push_back("检测已取消，完成了" + std::to_string(s.handled) + "/" + std::to_string(s.sentences) + "句");
    if (s.failed_requests > 0)
        lines.push_back("有" + std::to_string(s.failed_requests) + "句检测失败，最后一次的原因：" + s.last_failure);
    if (s.unsaved > 0)
        lines.push_back("有" + std::to_string(s.unsaved) + "条结果未能写入报告：" + s.save_failure);
    if (s.substituted > 0)
        lines.push_back("有" + std::to_string(s.substituted) + "句含有无法发送的字符，已用“?”代替后检测");
    return lines;
}

std::vector<std::string> refused_lines(const RunSummary& s)
{
    std::vector<std::string> lines = {s.last_failure.empty() ? "鉴权失败：API Key或Secret Key不正确" : s.last_failure,
                                      "检测已停止，请检查你的api信息"};
    if (s.saved > 0) {
        lines.push_back("已写入报告的结果保留在“分析结果”文件夹中");
        lines.push_back("报告：" + s.report_path);
    }
    return lines;
}

}  // namespace analysis
