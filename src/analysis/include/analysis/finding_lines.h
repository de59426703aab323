#pragma once

// A checked document's findings as a front end lists them: one line per wrong stretch, with the stretch in its
// sentence, its correction, what raised it, and the paragraph the sentence stands in, all as the check read
// them. Front ends only lay these out.

#include "analysis/check_session.h"
#include "analysis/review.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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

// What a list says of a stretch and its correction: 的的 → 的 reads 删除重复的「的」, a stretch to delete
// 删除「 」, no correction known 再接再励（无建议写法）, any other 再接再励 → 再接再厉.
std::string suggestion_wording(const std::string& wrong, const std::optional<std::string>& correction);

// A stretch of text given in characters, counted in UTF-16 units as text kits that count so place it: a
// character past the Basic Multilingual Plane takes two. A stretch reaching past the text ends with it.
CharRange utf16_range(std::string_view text, const CharRange& chars);

// What identifies a fragment of a sentence for dismissing it.
std::string dismissal_key(const std::string& sentence, const ErrorFragment& fragment);

// Leaves out the fragments whose dismissal_key is among keys, which must outlive it; nothing to ask when there
// are none.
LeaveFragmentOut leave_out_dismissed(const std::set<std::string>& keys);

}  // namespace analysis
