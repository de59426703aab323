/*
 * Lets recorded correction answers be looked up and saved through a platform results store, keyed
 * by an engine name built from the endpoint and by the sentence. Replies are converted to and from
 * the store's own record form. A lookup gives a finding only when the stored answer has fragments;
 * otherwise it still gives the substituted_chars flag. With afresh set, every lookup misses, but
 * answers are still recorded.
 */
#include "analysis/recorded_results.h"

#include "platform/results_store.h"

namespace analysis {

namespace {

// Only positions and the original and corrected texts of each fragment are kept, so fragments
// rebuilt by reply_of carry no rule or reason.
platform::StoredReply stored(const CorrectionReply& reply, bool substituted_chars)
{
    platform::StoredReply s;
    s.log_id = reply.log_id;
    s.text = reply.text;
    s.score = reply.item.score;
    s.correct_query = reply.item.correct_query;
    s.substituted_chars = substituted_chars;
    for (const auto& f : reply.item.vec_fragment)
        s.fragments.push_back({f.begin_pos, f.end_pos, f.ori_frag, f.correct_frag});
    return s;
}

CorrectionReply reply_of(const platform::StoredReply& s)
{
    CorrectionReply reply;
    reply.log_id = s.log_id;
    reply.text = s.text;
    reply.item.score = s.score;
    reply.item.correct_query = s.correct_query;
    for (const auto& f : s.fragments)
        reply.item.vec_fragment.push_back({f.begin_pos, f.end_pos, f.ori_frag, f.correct_frag});
    return reply;
}

class StoreRecords final : public RecordedResults {
public:
    StoreRecords(platform::ResultsStore& store, std::string engine, bool afresh)
        : store_(store), engine_(std::move(engine)), afresh_(afresh)
    {
    }

    std::optional<RecordedAnswer> find(const std::string& sentence) override
    {
        // Forces a fresh check for every sentence while record_answer keeps writing.
        if (afresh_) return std::nullopt;
        const auto found = store_.find(engine_, sentence);
        if (!found) return std::nullopt;
        RecordedAnswer a;
        a.substituted_chars = found->substituted_chars;
        // A stored answer with no fragments stands for a clean sentence, so no finding is
        // returned.
        if (!found->fragments.empty()) a.finding = reply_of(*found);
        return a;
    }

    void record_answer(const std::string& sentence, const std::optional<CorrectionReply>& finding,
                       bool substituted_chars) override
    {
        platform::StoredReply reply;
        if (finding) {
            reply = stored(*finding, substituted_chars);
        } else {
            reply.text = sentence;
            reply.correct_query = sentence;
            reply.substituted_chars = substituted_chars;
        }
        store_.record_answer(engine_, sentence, reply);
    }

private:
    platform::ResultsStore& store_;
    const std::string engine_;
    const bool afresh_;
};

}  // namespace

std::unique_ptr<RecordedResults> recorded_results(platform::ResultsStore& store, const std::string& endpoint,
                                                  bool afresh)
{
    return std::make_unique<StoreRecords>(store, ecnet_engine(endpoint), afresh);
}

std::string ecnet_engine(std::string base)
{
    while (!base.empty() && base.back() == '/') base.pop_back();
    return "ecnet " + base;
}

}  // namespace analysis
