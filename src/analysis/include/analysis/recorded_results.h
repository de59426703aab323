#pragma once

// What earlier runs learnt, as a run uses it: the service's answers, sentence by sentence, and which of them
// the run's report already holds.

#include "analysis/correction.h"
#include "platform/results_store.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace analysis {

// A recorded answer for one sentence.
struct RecordedAnswer {
    std::optional<CorrectionReply> finding;  // nothing: the service found nothing wrong
    bool substituted_chars = false;          // the sentence was sent with characters replaced
    // The run's report holds the finding already; for a sentence without one, the report has it settled.
    bool in_report = false;
};

// Answers recorded by earlier runs, for one run's report. A run records each answer as soon as it has it,
// before its next request, and each finding once the report holds it.
class RecordedResults {
public:
    virtual ~RecordedResults() = default;
    // What is recorded for the sentence; nothing when it was never answered.
    virtual std::optional<RecordedAnswer> find(const std::string& sentence) = 0;
    // The service's answer for the sentence: a finding, or nothing wrong (settled for the report at once).
    virtual void record_answer(const std::string& sentence, const std::optional<CorrectionReply>& finding,
                               bool substituted_chars) = 0;
    // The report now holds the findings of these sentences.
    virtual void record_in_report(const std::vector<std::string>& sentences) = 0;
};

// The store's records of answers from `engine`, for the report at report_path (made absolute here). When no
// report exists at that path, the findings it was recorded to hold are forgotten, so they are written again.
// Afresh, nothing recorded is found (every sentence is sent again) and the answers replace the recorded ones.
std::unique_ptr<RecordedResults> recorded_results(platform::ResultsStore& store, std::string engine,
                                                  const std::string& report_path, bool afresh = false);

// The name answers from the correction service at base are recorded under: the same sentence may well be
// answered differently by another service.
std::string ecnet_engine(std::string base);

}  // namespace analysis
