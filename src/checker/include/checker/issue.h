#pragma once

// One thing the built-in checker found wrong in a paragraph, in the paragraph's code points: the only finding
// type of every finder.

#include <cstddef>
#include <string>
#include <string_view>

namespace checker {

struct Issue {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string replacement;  // UTF-8; the original text when no correction is offered
    bool corrected = true;    // false: only pointed out (a mark without its partner)
    bool ends_sentence = false;  // a half-width full stop ending a sentence: it takes the sentence's "。" with it
    std::string_view rule;       // the id of the rule that found it (rules.h)
    std::string reason;          // why, when the rule's own reason says too little
};

}  // namespace checker
