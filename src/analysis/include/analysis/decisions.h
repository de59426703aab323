#pragma once

// The user's decisions on findings, kept in the results store: a finding turned down (rejected in a reviewed
// copy, or 忽略 in the workbench) is not reported again for its sentence, and a wrong→right pair turned down
// in two documents is not reported anywhere any more.

#include "analysis/correction.h"
#include "platform/status.h"
#include "platform/store_records.h"

#include <set>
#include <string>
#include <tuple>

namespace platform {
class ResultsStore;
}

namespace analysis {

// What learning is: a finding rejected in a reviewed copy or 忽略 in the workbench is turned down, and a pair
// turned down in two documents is reported nowhere any more.
inline const platform::DecisionPolicy learning_policy{{platform::Decision::rejected, platform::Decision::ignored}, 2};

// The store's decisions read by that policy.
std::vector<platform::DismissedFragment> dismissed_in(platform::ResultsStore& store, const std::string& sentence);
std::vector<platform::LearnedException> learned_exceptions(platform::ResultsStore& store);
platform::Result<std::size_t> forget_learned_exceptions(platform::ResultsStore& store);

// What a decision on a fragment is filed under: its rule for the built-in checker, "service" for the service.
std::string decision_source(const ErrorFragment& fragment);
// What the user is told a decision's source is: 在线服务, or the built-in checker's rule as its findings name it.
std::string decision_source_name(const std::string& source);

// Records what the user did with one fragment of a finding in the sentence, on the document at document_path.
void record_decision(platform::ResultsStore& store, const std::string& sentence, const ErrorFragment& fragment,
                     const std::string& document_path, platform::Decision decision);

// Takes the turned-down findings out of answers. The learned exceptions are read once, when made; what was
// turned down for a sentence is looked up for each answer with fragments.
class DismissedFindings {
public:
    explicit DismissedFindings(platform::ResultsStore& store);

    // Drops the fragments turned down for this sentence or learned as exceptions; correct_query follows.
    void drop(const std::string& sentence, CorrectionReply& reply);

private:
    platform::ResultsStore& store_;
    std::set<std::tuple<std::string, std::string, std::string>> exceptions_;
};

}  // namespace analysis
