#pragma once

// What earlier runs learnt, as a run uses it: the correction service's answers, sentence by sentence, so that a
// sentence is not sent again. Which findings a report holds is read from the report itself.

#include "analysis/correction.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class ResultsStore;
}

namespace analysis {

// A recorded answer for one sentence.
struct RecordedAnswer {
    std::optional<CorrectionReply> finding;  // nothing: the service found nothing wrong
    bool substituted_chars = false;          // the sentence was sent with characters replaced
};

// The service's answers recorded by earlier runs. A run records each whole answer as soon as it has it, before
// its next request.
class RecordedResults {
public:
    virtual ~RecordedResults() = default;
    // What is recorded for the sentence; nothing when it was never answered.
    virtual std::optional<RecordedAnswer> find(const std::string& sentence) = 0;
    // The service's answer for the sentence: a finding, or nothing wrong.
    virtual void record_answer(const std::string& sentence, const std::optional<CorrectionReply>& finding,
                               bool substituted_chars) = 0;
};

// The store's records of the answers of the service at `endpoint`. Afresh, nothing recorded is found (every
// sentence is sent again) and the answers replace the recorded ones.
std::unique_ptr<RecordedResults> recorded_results(platform::ResultsStore& store, const std::string& endpoint,
                                                  bool afresh = false);

// The name answers from the correction service at base are recorded under: the same sentence may well be
// answered differently by another service.
std::string ecnet_engine(std::string base);

}  // namespace analysis
