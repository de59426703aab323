#pragma once

// Learning from the user's decisions in a reviewed copy: after the user accepted or rejected our tracked
// changes in Word, WPS or LibreOffice, each finding is looked up in the copy as they left it (by its sentence
// and its neighbours, not by paragraph number) and what they did is recorded in the results store.

#include "analysis/review.h"
#include "platform/results_store.h"
#include "platform/status.h"

#include <filesystem>
#include <string>
#include <vector>

namespace analysis {

// What became of one finding.
enum class FindingOutcome {
    accepted,   // the sentence reads with the correction, our change gone
    rejected,   // the sentence reads as before, our change gone
    open,       // our change is still there
    rewritten,  // neither form is found: the user rewrote the sentence
};

struct LearnSummary {
    std::size_t accepted = 0;
    std::size_t rejected = 0;
    std::size_t open = 0;
    std::size_t rewritten = 0;
    std::vector<platform::LearnedException> new_exceptions;  // pairs now turned down in two documents
};

// The marks a reviewed copy of the document holds, to be recorded beside it: every fragment with a correction
// that differs from the stretch (those become tracked changes), with its sentence's neighbours in sentences.
std::vector<platform::CopyMark> copy_marks_for(const std::filesystem::path& document,
                                               const std::vector<Sentence>& sentences,
                                               const std::vector<PlacedFinding>& findings);

// Reads the reviewed copy at copy, decides what became of each finding the store recorded for it, and records
// the accepted and rejected ones. Fails with copy_not_ours when the store knows no findings of the copy (it is
// not a reviewed copy of ours, or was made with the store switched off), and as reading a document would.
platform::Result<LearnSummary> learn_from_copy(platform::ResultsStore& store, const std::filesystem::path& copy);

// Who the reviewed copy's changes and comments are by.
inline constexpr const char* review_author = "澄文匣";

}  // namespace analysis
