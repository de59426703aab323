#pragma once

// Turning findings into marks for a reviewed copy of the checked document: the wrong stretch located in its
// paragraph, the correction worked out, the comment written.

#include "analysis/correction.h"
#include "analysis/extraction.h"
#include "platform/review_marks.h"
#include "platform/status.h"

#include <optional>
#include <string>
#include <string_view>

#include <vector>

namespace analysis {

// A stretch of a text in characters (code points): [begin, end).
struct CharRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const CharRange&) const = default;
};

// Where each fragment's wrong stretch lies in the reply's text, in characters: its GBK offsets read as the
// report and the reviewed copy read them, clamped to the text.
std::vector<CharRange> wrong_stretches(const CorrectionReply& reply);

// The correction of a reply's fragment as the reviewed copy makes it: its correct_frag, or the part of
// correct_query that replaces its stretch when the rest of the sentence is unchanged there. Empty: the stretch
// is to be deleted. Nothing: no correction is known (or it would change nothing).
std::optional<std::string> fragment_correction(const CorrectionReply& reply, std::size_t fragment);

// The reply's text with that one fragment corrected; the text as it is when no correction is known.
std::string corrected_sentence(const CorrectionReply& reply, std::size_t fragment);

// A finding with the sentence it was found in.
struct PlacedFinding {
    Sentence sentence;
    CorrectionReply reply;
    bool substituted_chars = false;  // the sentence was sent with characters replaced
    std::vector<CharRange> stretches;  // wrong_stretches(reply), as a check returns it; empty when not worked out
};

// One mark per error fragment of the reply. The correction of a stretch is the fragment's correct_frag, or,
// when the service gives none, the part of correct_query that replaces the stretch if the rest of the
// sentence is unchanged there. Only the characters that differ become the change. A stretch that cannot be
// placed on the paragraph's own characters (the sentence was sent altered, the stretch reaches into the
// "。" a check appended) is marked on the whole paragraph. The first mark's comment carries the corrected
// sentence for all of them.
std::vector<platform::ReviewMark> review_marks(const PlacedFinding& finding);

// Writes a reviewed copy of the document given as the bytes it was read from to copy_path (atomically, made
// from those bytes each time): every finding as a tracked change with a comment where its sentence stands.
platform::Result<platform::ReviewCounts> write_review_copy(std::string_view document, const std::string& copy_path,
                                                           const std::vector<PlacedFinding>& findings,
                                                           const platform::ReviewAuthor& author);

// The reviewed copy's file name for a checked document: "<name without .docx>_校对.docx" in folder.
std::string review_copy_path_for(const std::string& doc_path, const std::string& folder);

}  // namespace analysis
