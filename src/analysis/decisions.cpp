/*
 * Links the results store to findings. The three readers query dismissals and learned exceptions
 * under learning_policy, and record_decision stores a decision about a fragment together with its
 * source. DismissedFindings loads the learned exceptions once when it is built. For each sentence
 * after that, it removes fragments that were dismissed in that sentence or that match an
 * exception, and rebuilds the corrected text whenever something was removed.
 */
#include "analysis/decisions.h"

#include "analysis/engines.h"
#include "analysis/rules.h"
#include "platform/results_store.h"

#include <algorithm>

namespace analysis {

std::vector<platform::DismissedFragment> dismissed_in(platform::ResultsStore& store, const std::string& sentence)
{
    return store.dismissed_in(sentence, learning_policy);
}

std::vector<platform::LearnedException> learned_exceptions(platform::ResultsStore& store)
{
    return store.learned_exceptions(learning_policy);
}

platform::Result<std::size_t> forget_learned_exceptions(platform::ResultsStore& store)
{
    return store.forget_learned_exceptions(learning_policy);
}

// A fragment with no rule name came from the service and is recorded under "service"; any other
// fragment is recorded under its rule name.
std::string decision_source(const ErrorFragment& fragment)
{
    return fragment.rule.empty() ? "service" : fragment.rule;
}

// Turns "service" back into an empty source before looking up its name, reversing decision_source.
std::string decision_source_name(const std::string& source)
{
    return finding_source(source == "service" ? std::string_view{} : std::string_view{source});
}

void record_decision(platform::ResultsStore& store, const std::string& sentence, const ErrorFragment& fragment,
                     const std::string& document_path, platform::Decision decision)
{
    store.record_decision(
        {sentence, fragment.ori_frag, fragment.correct_frag, decision_source(fragment), document_path, decision});
}

DismissedFindings::DismissedFindings(platform::ResultsStore& store) : store_(store)
{
    // Exceptions are read only here, so exceptions learned after construction are not seen by this
    // object.
    for (const auto& e : learned_exceptions(store_))
        exceptions_.emplace(e.pair.ori_frag, e.pair.correct_frag, e.pair.source);
}

void DismissedFindings::drop(const std::string& sentence, CorrectionReply& reply)
{
    auto& fragments = reply.item.vec_fragment;
    if (fragments.empty()) return;
    const std::vector<platform::DismissedFragment> dismissed = analysis::dismissed_in(store_, sentence);
    // Skips filtering when nothing could match.
    if (dismissed.empty() && exceptions_.empty()) return;
    const auto before = fragments.size();
    std::erase_if(fragments, [&](const ErrorFragment& f) {
        const platform::DismissedFragment key{f.ori_frag, f.correct_frag, decision_source(f)};
        return std::find(dismissed.begin(), dismissed.end(), key) != dismissed.end() ||
               exceptions_.count({key.ori_frag, key.correct_frag, key.source}) > 0;
    });
    if (fragments.size() == before) return;
    // If every fragment is gone, the corrected text is the original text. Otherwise the remaining
    // fragments are applied to it again.
    reply.item.correct_query = fragments.empty() ? reply.text : apply_corrections(reply.text, fragments);
}

}  // namespace analysis
