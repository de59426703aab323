/*
 * Runs a list of sentences through the checkers and writes the findings to a report. For each
 * sentence, run asks the service (unless a recorded answer stands in) and the built-in checker. It
 * records the service's answer, merges and filters the findings, tells the front end, and gives
 * new findings to HeldBack, which groups report writes. Each sentence really sent is followed by a
 * pause of base plus a random spread, and waits_ applies the same pause between pieces of a long
 * sentence. The summary filled in by the loop feeds closing_lines and stopped_lines.
 */
#include "analysis/detection_run.h"

#include "analysis/correction_client.h"
#include "analysis/engines.h"
#include "platform/file_system.h"

#include <algorithm>
#include <functional>
#include <random>
#include <thread>

namespace analysis {

namespace {

// Findings waiting to be written. A save is made when the time since the last one ended is at least as long as
// that save took: a report that takes longer to save as it grows is saved less often, and findings that come
// slowly (the service's pace) are each saved at once.
class HeldBack {
public:
    HeldBack(Report& report, RunSummary& summary, bool batch) : report_(report), summary_(summary), batch_(batch) {}

    void add(const CorrectionReply& finding)
    {
        waiting_.push_back(finding);
        // Without batching, every finding is written at once. With batching, a save that took 50
        // ms is followed by another only after 50 ms have passed since it ended. The first add
        // always saves, because both times start at zero.
        if (!batch_ || Clock::now() - last_end_ >= last_took_) save();
    }

    // Writes every finding held back.
    void save()
    {
        if (waiting_.empty()) return;
        const auto start = Clock::now();
        const platform::Outcome saved = report_.append(waiting_);
        last_end_ = Clock::now();
        last_took_ = last_end_ - start;
        // On a failed write the findings stay waiting and are tried again at the next save. The
        // latest failure is kept in the summary.
        if (!saved) {
            summary_.save_failure = saved.failure();
            return;
        }
        summary_.saved += waiting_.size();
        waiting_.clear();
    }
    std::size_t size() const { return waiting_.size(); }

private:
    using Clock = std::chrono::steady_clock;
    Report& report_;
    RunSummary& summary_;
    const bool batch_;
    std::vector<CorrectionReply> waiting_;
    Clock::time_point last_end_{};
    Clock::duration last_took_{};
};

}  // namespace

// One sentence's answer, before it is filtered.
struct DetectionRun::Answer {
    std::optional<CorrectionReply> service;  // the service's finding
    std::optional<CorrectionReply> local;    // the built-in checker's finding
    platform::Failure failure;  // ok unless a request yielded no whole answer
    bool substituted_chars = false;
    bool asked = false;  // a checker was asked (not all of it came from the records)
    bool sent = false;   // the service was asked: the pause follows
};

DetectionRun::DetectionRun(RunCheckers checkers, Report& report, RecordedResults* records, RunPacing pacing,
                           std::ostream& trace)
    : checkers_(std::move(checkers)), report_(report), records_(records), pacing_(std::move(pacing)), trace_(trace)
{
    // Default pacing uses real sleeps and a uniform number in [0, 1) from a randomly seeded
    // generator.
    if (!pacing_.sleep) pacing_.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    if (!pacing_.random) {
        pacing_.random = [gen = std::mt19937_64(std::random_device{}()),
                          dist = std::uniform_real_distribution<double>(0.0, 1.0)]() mutable { return dist(gen); };
    }
}

RunResult DetectionRun::run(const std::vector<Sentence>& sentences, const Document& document, RunFrontEnd& front,
                            const std::vector<bool>* for_service)
{
    return run(
        sentences.size(), [&](std::size_t i) -> const std::string& { return sentences[i].text; },
        [&](std::size_t i, bool ask_service) {
            Answer a;
            const Sentence& sentence = sentences[i];
            if (ask_service) {
                // ask_service is false when the sentence is not meant for the service or when a
                // recorded answer exists for it.
                const SentenceCheck c = check_sentence(*checkers_.service, sentence, document, waits_);
                a.service = c.finding;
                a.failure = c.failure;
                a.substituted_chars = c.substituted_chars;
                a.sent = a.asked = true;
            }
            // The built-in checker is not asked once the service has failed on this sentence.
            if (checkers_.local && a.failure.ok()) {
                const std::size_t p = sentence.origin.paragraph;
                // Like the service, the built-in checker gets the paragraph when the sentence's
                // paragraph index is valid.
                EcnetResult local = p < document.paragraphs.size()
                                        ? checkers_.local->ecnet_in_paragraph(sentence.text,
                                                                              document.paragraphs[p].text,
                                                                              sentence.origin)
                                        : checkers_.local->ecnet(sentence.text);
                add_local(a, std::move(local));
            }
            return a;
        },
        front, for_service);
}

RunResult DetectionRun::run(const TextList& sentences, RunFrontEnd& front)
{
    return run(
        sentences.size(), [&](std::size_t i) -> const std::string& { return sentences[i]; },
        [&](std::size_t i, bool ask_service) {
            Answer a;
            if (ask_service) {
                const SentenceCheck c = check_sentence(*checkers_.service, sentences[i], waits_);
                a.service = c.finding;
                a.failure = c.failure;
                a.substituted_chars = c.substituted_chars;
                a.sent = a.asked = true;
            }
            if (checkers_.local && a.failure.ok()) add_local(a, checkers_.local->ecnet(sentences[i]));
            return a;
        },
        front);
}

// Asking the built-in checker marks the answer as asked even when it fails. Its failure becomes
// the answer's failure, and a reply without fragments adds nothing.
void DetectionRun::add_local(Answer& a, EcnetResult local)
{
    a.asked = true;
    if (!local.reply) {
        a.failure = local.reply.failure();
        return;
    }
    if (!local.reply->item.vec_fragment.empty()) a.local = std::move(*local.reply);
}

// Both public overloads share this loop. text reads a sentence and answer produces its Answer, so
// both follow the same order of recording, merging, reporting and pausing.
RunResult DetectionRun::run(std::size_t count, const std::function<const std::string&(std::size_t)>& text,
                            const std::function<Answer(std::size_t, bool ask_service)>& answer, RunFrontEnd& front,
                            const std::vector<bool>* for_service)
{
    RunResult result;
    RunSummary& summary = result.summary;
    summary.sentences = count;
    HeldBack held_back(report_, summary, batch_saves_);

    // The trace reaches its reader at least this often; flushing after every sentence of an unpaced run
    // would cost a write per sentence.
    constexpr auto flush_every = std::chrono::milliseconds(100);
    auto flushed_at = std::chrono::steady_clock::now();
    // With base 1, spread 2 and a draw of 0.25, the pause is 1 + 2 × 0.25 = 1.5 s. The trace is
    // flushed before every real pause, and in an unpaced run at most once every 100 ms.
    const auto pause = [&] {
        const double seconds = pacing_.base_seconds + pacing_.spread_seconds * pacing_.random();
        if (const auto now = std::chrono::steady_clock::now(); seconds > 0 || now - flushed_at >= flush_every) {
            trace_.flush();
            flushed_at = now;
        }
        if (seconds > 0) pacing_.sleep(seconds);
    };
    // check_sentence uses waits_ between pieces, so the pieces of one sentence are paced like
    // separate sentences.
    waits_ = RequestWaits{pacing_.sleep, pause};

    front.open(count);
    for (std::size_t ii = 0; ii < count; ++ii) {
        // Cancellation is checked before each sentence, waiting up to 10 ms for it.
        if (front.poll_cancel(std::chrono::milliseconds(10))) {
            summary.cancelled = true;
            break;
        }
        const std::string& sentence = text(ii);
        // The service's recorded answer stands for asking it again.
        const bool service_asked = checkers_.service && (!for_service || (ii < for_service->size() && (*for_service)[ii]));
        std::optional<RecordedAnswer> recorded;
        if (service_asked && records_) recorded = records_->find(sentence);
        Answer a = answer(ii, service_asked && !recorded);
        // A recorded answer replaces the service part, including its substitution flag. The
        // substituted count only includes sentences actually sent.
        if (recorded) {
            a.substituted_chars = recorded->substituted_chars;
            a.service = recorded->finding;
        }
        if (a.substituted_chars && a.sent) ++summary.substituted;
        if (a.asked) trace_ << sentence << '\n';
        if (stops_further_requests(a.failure.status)) {
            // Every later request would fail the same way; this sentence counts as not checked.
            summary.stopped_by = a.failure;
            break;
        }
        if (!a.failure.ok()) {
            // Part of the answer is missing: nothing of it counts until the sentence is answered whole.
            ++summary.failed_requests;
            summary.last_failure = a.failure;
            ++summary.handled;
            front.answered(ii + 1);
            // A failed sentence that reached the service still gets its pause.
            if (a.sent) pause();
            front.progress(ii + 1);
            continue;
        }
        // Recorded before anything else happens, so that an end of the process at any later moment cannot
        // cost this answer. The service's own answer is recorded, before the built-in checker's are merged.
        if (a.sent && records_) records_->record_answer(sentence, a.service, a.substituted_chars);
        std::optional<CorrectionReply> finding = std::move(a.service);
        // Any service finding absorbs the built-in checker's fragments; without one, the built-in
        // finding stands alone.
        if (a.local) finding = finding ? merge_replies(std::move(*finding), *a.local) : std::move(a.local);
        if (finding && checkers_.filter) checkers_.filter(sentence, *finding);
        // Filtering can remove every fragment, and then the finding is dropped.
        if (finding && finding->item.vec_fragment.empty()) finding.reset();
        bool written_now = false;
        if (finding) {
            if (a.asked) trace_ << dump_reply(*finding) << '\n';
            ++summary.findings;
            front.found(ii, *finding, a.substituted_chars);
            // A finding the report already holds is counted but not written again.
            if (report_.holds(*finding)) {
                ++summary.already_held;
            } else {
                held_back.add(*finding);
                written_now = true;
            }
            result.findings.push_back({ii, std::move(*finding), a.substituted_chars});
        }
        // A recorded sentence counts as reused when its finding is newly written, and as skipped
        // otherwise.
        if (recorded) ++(written_now ? summary.reused : summary.skipped);
        ++summary.handled;
        front.answered(ii + 1);
        if (a.sent) pause();
        front.progress(ii + 1);
    }
    // Closing order: flush the trace, close the front end, then save what HeldBack still holds.
    // Whatever that last save leaves behind is counted as unsaved.
    trace_.flush();
    front.close();
    held_back.save();
    summary.unsaved = held_back.size();
    return result;
}

namespace {

// What the records spared: only a run with records has such lines.
void add_record_lines(std::vector<std::string>& lines, const RunSummary& s)
{
    if (s.skipped > 0) lines.push_back("有" + std::to_string(s.skipped) + "句此前已经检测过，这次跳过");
    if (s.reused > 0) lines.push_back("有" + std::to_string(s.reused) + "句沿用了已记录的检测结果，没有再次发送");
    if (s.already_held > 0)
        lines.push_back("有" + std::to_string(s.already_held) + "条结果报告中已经有了，没有重复写入");
    if (s.rewritten > 0)
        lines.push_back("报告在检测过程中被删除或清空，缺少的" + std::to_string(s.rewritten) + "条结果已重新写入");
}

}  // namespace

// The report path is shown when something was saved, or when there were findings and none is left
// unsaved. With no findings, the message depends on whether every handled sentence failed.
std::vector<std::string> closing_lines(const RunSummary& s)
{
    std::vector<std::string> lines = {"已经检测完成"};
    if (s.saved > 0) {
        lines.push_back("并且生成了一个“分析结果”文件夹到本地");
        lines.push_back("报告：" + platform::path_as_shown(s.report_path));
    } else if (s.findings == 0) {
        lines.push_back(s.failed_requests == s.handled && s.handled > 0 ? "没有得到任何检测结果，没有生成报告"
                                                                        : "没有发现错误，没有生成报告");
    } else if (s.unsaved == 0) {
        // Every finding was in the report already.
        lines.push_back("报告：" + platform::path_as_shown(s.report_path));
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
    // Begins with the reason for stopping. Refused keys send the user to their API settings; any
    // other stop tells how many sentences are still unchecked.
    std::vector<std::string> lines = {platform::describe(s.stopped_by)};
    if (s.stopped_by.status == platform::Status::keys_refused)
        lines.push_back("检测已停止，请检查你的api信息");
    else
        lines.push_back("检测已停止，还有" + std::to_string(s.unchecked()) + "句没有检测");
    if (s.saved > 0) {
        lines.push_back("已写入报告的结果保留在“分析结果”文件夹中");
        lines.push_back("报告：" + platform::path_as_shown(s.report_path));
    }
    add_record_lines(lines, s);
    if (s.failed_requests > 0)
        lines.push_back("有" + std::to_string(s.failed_requests) + "句检测失败，最后一次的原因：" +
                        platform::describe(s.last_failure));
    if (s.unsaved > 0)
        lines.push_back("有" + std::to_string(s.unsaved) + "条结果未能写入报告：" + platform::describe(s.save_failure));
    return lines;
}

// Adds the other summary's counters. The flags, failures and report path stay as they are.
RunSummary& RunSummary::operator+=(const RunSummary& other)
{
    sentences += other.sentences;
    handled += other.handled;
    findings += other.findings;
    saved += other.saved;
    already_held += other.already_held;
    skipped += other.skipped;
    reused += other.reused;
    unsaved += other.unsaved;
    failed_requests += other.failed_requests;
    substituted += other.substituted;
    rewritten += other.rewritten;
    return *this;
}

}  // namespace analysis
