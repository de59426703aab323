#pragma once

// Learning from the user's decisions in a reviewed copy: after the user accepted or rejected our tracked
// changes in Word, WPS or LibreOffice, each change is looked up in the copy as they left it and what they did
// is recorded in the results store. A change is looked for where it was written: its sentence in its paragraph,
// at its place there. Only when that place no longer holds the sentence (paragraphs were added or removed, or
// the sentence moved) is the sentence looked for anywhere in the copy, and then it counts only where it stands
// once, or once with all the document's text around it as it was; a change that cannot be told for certain is
// left open, and said so.

#include "analysis/review.h"
#include "platform/document.h"
#include "platform/store_records.h"
#include "platform/status.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {
struct CopyViews;
class ResultsStore;
}

namespace analysis {

// What became of one finding.
enum class FindingOutcome {
    accepted,   // the sentence reads with the correction, our change gone
    rejected,   // the sentence reads as before, our change gone
    open,       // our change is still there, or it cannot be told where the change went
    rewritten,  // the sentence is nowhere to be found: the user rewrote it
};

struct LearnSummary {
    std::size_t accepted = 0;
    std::size_t rejected = 0;
    std::size_t open = 0;       // including uncertain and listed
    std::size_t rewritten = 0;
    std::size_t uncertain = 0;  // changes whose sentence stands in several places the copy cannot tell apart
    std::size_t listed = 0;     // findings the copy only listed in a comment: the user could not decide them
    std::vector<platform::LearnedException> new_exceptions;  // pairs now turned down in two documents
};

// What a reviewed copy of the document is recorded with, from the findings it was made of and what the copy
// made of their marks (counts.changed, counts.written_*): each sentence with a change once, with its place and
// the document's text around it, and each change with its place in its sentence. Findings the copy only
// listed in a comment are counted, not recorded: the document reads the same whatever the user does.
platform::CopyRecord copy_record_for(const std::filesystem::path& document, const platform::Document& read,
                                     const std::vector<PlacedFinding>& findings, const platform::ReviewCounts& counts);

// What the copy as the user left it says of each change of the record.
struct Decided {
    std::vector<FindingOutcome> outcomes;  // one per change, sentence by sentence, in the record's order
    std::size_t uncertain = 0;             // of them open because their sentence could not be told apart
    std::size_t sentences_found = 0;       // sentences of the record found in the copy
};

Decided decide(const platform::CopyRecord& record, const platform::CopyViews& views);

// Reads the reviewed copy at copy, decides what became of each change the store recorded for it, and records
// the accepted and rejected ones. A copy the store knows only by its file name (moved, or saved under another
// folder) counts as that copy only when most of its sentences are found in it. Fails with copy_not_ours when
// the store knows no copy of it (it is not a reviewed copy of ours, or was made with the store switched off),
// and as reading a document would.
platform::Result<LearnSummary> learn_from_copy(platform::ResultsStore& store, const std::filesystem::path& copy);

// A reviewed copy the user had worked on, learned from and kept under a name of its own before its place was
// written again.
struct KeptCopy {
    std::filesystem::path path;  // where the user's file is now
    LearnSummary learned;
    platform::Failure failure;  // ok when kept: otherwise the copy was not moved, and must not be replaced
};

// When the reviewed copy at copy differs from what was written there (the user saved it since), or, for a copy
// recorded without its size, holds changes the user accepted or rejected: learns from it and renames it
// "<name>（已编辑 <date> <time>）.docx" beside it, dated by when it was last saved. Nothing for a copy that is
// missing, unchanged or unknown to the store.
std::optional<KeptCopy> keep_edited_copy(platform::ResultsStore& store, const std::filesystem::path& copy);

// Who the reviewed copy's changes and comments are by.
inline constexpr const char* review_author = "澄文匣";
inline constexpr const char* review_initials = "澄";

}  // namespace analysis
