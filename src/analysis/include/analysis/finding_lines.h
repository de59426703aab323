#pragma once

// A checked document's findings as a front end lists them: one line per wrong stretch, with the stretch in its
// sentence, its correction, what raised it, and the paragraph the sentence stands in, all as the check read
// them. Front ends only lay these out.

#include "analysis/check_session.h"
#include "analysis/review.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace analysis {

struct FindingLine {
    std::size_t finding = 0;   // index into the result's findings
    std::size_t fragment = 0;  // index into that reply's fragments
    CharRange wrong;           // the stretch in the sentence's text, in characters
    std::string wrong_text;  // the stretch as the checker quotes it; the sentence's own characters when it quotes none
    // Its correction: empty when the stretch is to go; nothing when none is known.
    std::optional<std::string> correction;
    std::string corrected;  // the sentence with this correction made; empty when none is known
    std::string source;     // 在线服务, 内置检查·同音字, …
    std::string citation;   // the rule's clause or source line, with the finding's reason; empty for the service
    const std::string* paragraph = nullptr;  // the paragraph's text in the result; nothing when it was not kept
    CharRange in_paragraph;                  // where the sentence stands in the paragraph, in characters
};

// Whether a fragment of a sentence is left out (one the user dismissed).
using LeaveFragmentOut = std::function<bool(const std::string& sentence, const ErrorFragment& fragment)>;

// The lines of a result's findings, finding by finding and fragment by fragment. The lines point into result.
std::vector<FindingLine> finding_lines(const CheckResult& result, const LeaveFragmentOut& leave_out = {});

}  // namespace analysis
