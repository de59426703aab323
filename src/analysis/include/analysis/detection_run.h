#pragma once

#include "analysis/correction.h"
#include "analysis/extraction.h"
#include "analysis/recorded_results.h"
#include "analysis/report.h"
#include "analysis/text.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace analysis {

// What a run shows while it works: the progress window, the terminal, the workbench.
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
    // by an earlier run. For front ends that show findings as they come; the run returns them all as well.
    virtual void found(std::size_t /*sentence*/, const CorrectionReply& /*finding*/, bool /*substituted_chars*/) {}
    // `done` sentences have their answer, before the pause that may follow the last request; progress(done)
    // comes after that pause. For front ends that show the count at once, however long the pause.
    virtual void answered(std::size_t /*done*/) {}
};

// The pause a user chooses after each request to the service, in seconds: its default, and the range a check
// accepts.
inline constexpr double default_interval_seconds = 0.5;
inline constexpr double min_interval_seconds = 0;
inline constexpr double max_interval_seconds = 3600;

// The pause after each request to the service: base + spread * random(), random() uniform in [0, 1). It follows
// every sentence sent, and every piece of a sentence sent in pieces. Waits before a retry go through sleep too.
struct RunPacing {
    double base_seconds = default_interval_seconds;
    double spread_seconds = 0.1;
    std::function<void(double seconds)> sleep;  // defaults to a real sleep
    std::function<double()> random;             // defaults to a uniform generator
};

// What happened in a run, for the closing message and the command line's summary.
struct RunSummary {
    std::size_t sentences = 0;        // in the list
    std::size_t handled = 0;          // answered (a sentence the run stopped at is not)
    std::size_t findings = 0;         // sentences with at least one error fragment, recorded ones included
    std::size_t saved = 0;            // findings this run wrote to the report
    std::size_t already_held = 0;     // findings the report held already, not written again
    std::size_t skipped = 0;          // not sent: answered before, and nothing of it missing from the report
    std::size_t reused = 0;           // not sent: answered before, its finding now written to the report
    std::size_t unsaved = 0;          // findings still not written at the end
    std::size_t failed_requests = 0;  // sentences whose requests yielded no whole answer
    std::size_t substituted = 0;      // sentences sent with characters replaced
    std::size_t rewritten = 0;        // findings written again at the end because the report lost them meanwhile
    platform::Failure last_failure;   // why the last failed request failed
    platform::Failure save_failure;   // why the last failed save failed
    std::string report_path;          // where findings went
    bool cancelled = false;
    // Why the service would take no more requests (refused keys, quota used up); ok when it never said so.
    platform::Failure stopped_by;

    bool stopped() const { return !stopped_by.ok(); }
    std::size_t unchecked() const { return sentences - handled; }
    // Adds another run's counts, as for the total of several documents; the failures, the report's path and
    // the flags stay this run's.
    RunSummary& operator+=(const RunSummary& other);
};

// A finding of a run: the sentence's number in the run's list, and the answer with its error fragments.
struct RunFinding {
    std::size_t sentence = 0;
    CorrectionReply reply;
    bool substituted_chars = false;  // the sentence was sent with characters replaced
};

struct RunResult {
    RunSummary summary;
    std::vector<RunFinding> findings;  // in sentence order
};

// Who answers a run's sentences.
struct RunCheckers {
    // The correction service: asked at the run's pace, sentence by sentence or piece by piece; its whole answers
    // are recorded and taken from the records. Nothing: the service is not asked.
    CorrectionClient* service = nullptr;
    // The built-in checker: asked about every sentence, at once, never recorded. With the service, its
    // fragments are merged into the service's answer. Nothing: not asked.
    CorrectionClient* local = nullptr;
    // Applied to every answer before it counts (known words, dismissed findings); an answer left without
    // fragments is no finding. Nothing: answers count as they are.
    std::function<void(const std::string& sentence, CorrectionReply& reply)> filter;
};

// One run over a list of sentences: poll, answer (from the records, or by asking), trace, save findings, pause,
// progress. It stops at a cancel, or as soon as a failure says no later request could succeed (refused keys,
// quota used up). A sentence with a request that failed counts as failed as a whole: nothing of it is written
// or recorded, and the next run asks again.
//
// Findings are saved as they come; when they come faster than a save takes, several go in one save. A save
// that fails holds its findings back for the next; held-back findings get one more attempt at the end.
class DetectionRun {
public:
    DetectionRun(RunCheckers checkers, Report& report, RecordedResults* records, RunPacing pacing,
                 std::ostream& trace);

    // Save every finding on its own, the moment it is found (the window's way), instead of in batches.
    void save_each_finding() { batch_saves_ = false; }

    // Sentences that know where they stand in document: the checkers see each with its paragraph. With
    // for_service, the service is asked only about the sentences it marks; the built-in checker about all.
    RunResult run(const std::vector<Sentence>& sentences, const Document& document, RunFrontEnd& front,
                  const std::vector<bool>* for_service = nullptr);
    // Plain sentences, each checked on its own.
    RunResult run(const TextList& sentences, RunFrontEnd& front);

private:
    struct Answer;
    void add_local(Answer& a, EcnetResult local);
    RunResult run(std::size_t count, const std::function<const std::string&(std::size_t)>& text,
                  const std::function<Answer(std::size_t, bool ask_service)>& answer, RunFrontEnd& front,
                  const std::vector<bool>* for_service = nullptr);

    RunCheckers checkers_;
    Report& report_;
    RecordedResults* records_;
    RunPacing pacing_;
    std::ostream& trace_;
    bool batch_saves_ = true;
    RequestWaits waits_;
};

// The lines of the closing message for a run the service did not stop.
std::vector<std::string> closing_lines(const RunSummary& summary);

// The lines of the error message for a run the service stopped (refused keys, quota used up).
std::vector<std::string> stopped_lines(const RunSummary& summary);

}  // namespace analysis
