#pragma once

// The built-in checker's rules from the national standards: punctuation (GB/T 15834—2011), numbers
// (GB/T 15835—2011) and, in the official-document profile, GB/T 9704—2012. Each finding names its rule
// (rules.h), whose clause the reviewed copy cites. Private to the checker.

#include "checker/options.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace checker {

// One thing found, in code points of the paragraph.
struct RuleFinding {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string replacement;  // UTF-8; the original text when nothing certain can be offered
    bool corrected = true;    // false: only pointed out
    std::string_view rule;    // its id in rules.h
};

// Everything the rules the options allow find in a paragraph of Chinese text (its code points), in no
// particular order; findings may overlap ones of other finders (the caller keeps the earlier).
void find_standard_rules(std::u32string_view text, const LocalCheckerOptions& options, std::vector<RuleFinding>& out);

}  // namespace checker
