#pragma once

// How the checkers' answers are put together: the service's and the built-in checker's merged, and the user's
// known words taken out of whatever either of them finds.

#include "analysis/correction.h"

#include <memory>
#include <string>
#include <vector>

namespace checker {
class WordMatcher;
}  // namespace checker

namespace analysis {

// Terms never to flag: names, product terms, house spellings.
class KnownWords {
public:
    explicit KnownWords(const std::vector<std::string>& words);
    ~KnownWords();

    // Drops the fragments that overlap an occurrence of a known word in the reply's text. When any is dropped,
    // correct_query is made again from the text and the corrections of the fragments kept.
    void drop_known(CorrectionReply& reply) const;
    // The fragments drop_known would drop, by their index in the reply, in order.
    std::vector<std::size_t> known_fragments(const CorrectionReply& reply) const;

private:
    std::unique_ptr<const checker::WordMatcher> matcher_;
};

// The service's reply with the built-in checker's fragments added: none twice, and where two overlap the
// service's is kept; fragments in text order. The texts must agree in GBK (one may run on past the other, as
// when the built-in checker shows a doubled closing mark); otherwise the service's reply is kept as it is.
CorrectionReply merge_replies(CorrectionReply service, const CorrectionReply& local);

// The text with each fragment replaced by its correct_frag; a fragment overlapping an earlier one is skipped.
std::string apply_corrections(const std::string& text, const std::vector<ErrorFragment>& fragments);

}  // namespace analysis
