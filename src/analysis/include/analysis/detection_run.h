#pragma once

#include "analysis/recorded_results.h"
#include "analysis/text_ai_analyse.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace analysis {

// What a run shows while it works: the progress window or the terminal.
class RunFrontEnd {
public:
    virtual ~RunFrontEnd() = default;
    // The run starts with this many sentences.
    virtual void open(std::size_t total) = 0;
    // Serves the front end for at most `wait`; true when the user asked to stop.
    virtual bool poll_cancel(std::chrono::milliseconds wait) = 0;
    // `done` sentences have been handled.
    virtual void progress(std::size_t done) = 0;
    // The run is over.
    virtual void close() = 0;
    // Sentence number `sentence` (counted from 0 in the run's list) has this finding, found now or recorded
    // by an earlier run.
    virtual void found(std::size_t /*sentence*/, const CorrectionReply& /*finding*/, bool /*substituted_chars*/) {}
};

// The pause after each request: base + spread * random(), random() uniform in [0, 1). It follows every
// sentence, and every piece of a sentence sent in pieces. Waits before a retry go through sleep as well.
struct RunPacing {
    double base_seconds = 0.5;
    double spread_seconds = 0.1;
    std::function<void(double seconds)> sleep;  // defaults to a real sleep
    std::function<double()> random;             // defaults to a uniform generator
};

// What happened in a run, for the closing message and the command line's summary.
struct RunSummary {
    std::size_t sentences = 0;        // in the list
    std::size_t handled = 0;          // sent and handled, or found recorded (a sentence the run stopped at is not)
    std::size_t findings = 0;         // sentences with at least one error fragment, recorded ones included
    std::size_t saved = 0;            // findings this run wrote to the report
    std::size_t skipped = 0;          // not sent: recorded as checked for this report already
    std::size_t reused = 0;           // not sent: answered before, not yet held by this report (now written to it)
    std::size_t unsaved = 0;          // findings still not written at the end
    std::size_t failed_requests = 0;  // requests that yielded no usable reply
    std::size_t substituted = 0;      // sentences sent with characters replaced
    platform::Failure last_failure;   // why the last failed request failed
    platform::Failure save_failure;   // why the last failed save failed
    std::string report_path;          // where findings went
    bool cancelled = false;
    // Why the service would take no more requests (refused keys, quota used up); ok when it never said so.
    platform::Failure stopped_by;

    bool stopped() const { return !stopped_by.ok(); }
    std::size_t unchecked() const { return sentences - handled; }
};

// Works through the sentences: poll, request, trace, save findings, pause, progress. Stops at a cancel or
// as soon as a failure says no later request could succeed (refused keys, quota used up). A finding that cannot be
// saved is held back and written with the next one; held-back findings get one more save attempt at the end.
// report_path names the report in the summary.
//
// With records, a sentence answered before is not sent (no request, no pause, no trace): a finding the report
// holds already is only passed to the front end, one it lacks is written to it as well. Every answer is
// recorded as soon as it arrives, and every finding once the report holds it; a sentence whose request failed
// is not recorded, so the next run sends it again.
RunSummary run_sentences(CorrectionClient& client, Report& report, const std::string& report_path,
                         const TextList& sentences, RunFrontEnd& front, std::ostream& trace, RunPacing pacing = {},
                         RecordedResults* records = nullptr);
// The same with the analyser's client and report.
RunSummary run_sentences(TextAIAnalyse& analyser, const TextList& sentences, RunFrontEnd& front, std::ostream& trace,
                         RunPacing pacing = {}, RecordedResults* records = nullptr);
// The same for sentences that know where they stand in `document`: the client sees each with its paragraph.
RunSummary run_sentences(CorrectionClient& client, Report& report, const std::string& report_path,
                         const std::vector<Sentence>& sentences, const Document& document, RunFrontEnd& front,
                         std::ostream& trace, RunPacing pacing = {}, RecordedResults* records = nullptr);
// The same with the analyser's client, document and report.
RunSummary run_sentences(TextAIAnalyse& analyser, const std::vector<Sentence>& sentences, RunFrontEnd& front,
                         std::ostream& trace, RunPacing pacing = {}, RecordedResults* records = nullptr);

// The lines of the closing message for a run the service did not stop.
std::vector<std::string> closing_lines(const RunSummary& summary);

// The lines of the error message for a run the service stopped (refused keys, quota used up).
std::vector<std::string> stopped_lines(const RunSummary& summary);

}  // namespace analysis
