#pragma once

#include "analysis/extraction.h"
#include "platform/status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

// One stretch of a sentence the service judged wrong. Offsets count bytes of the GBK form of the reply's text.
struct ErrorFragment {
    std::int64_t begin_pos = 0;  // first byte of the wrong stretch
    std::int64_t end_pos = 0;    // just past its last byte
    std::string ori_frag;        // the wrong stretch as the service quotes it (UTF-8)
    std::string correct_frag;    // its correction (UTF-8)
    // What raised it: a rule id of rules.h for the built-in checker ("typo.list", "punct.doubled", ...); empty
    // for the service.
    std::string rule;
    // Why this finding was raised, in Chinese, when the rule's own reason says too little (a slip judged by the
    // language model: 「进一部」不成词，「进一步」常见得多); empty otherwise.
    std::string reason;
};

// The result part of a reply.
struct CorrectionItem {
    std::vector<ErrorFragment> vec_fragment;  // in the service's order; empty when nothing is wrong
    double score = 0;                         // delivered by the service, not used
    std::string correct_query;                // the whole sentence corrected (UTF-8)
};

// The service's answer for one sentence.
struct CorrectionReply {
    std::int64_t log_id = 0;
    std::string text;  // the sentence as the service checked it (UTF-8)
    CorrectionItem item;
};

// Outcome of one `ecnet` call: a reply, or why there is none (its detail never holds secrets).
struct EcnetResult {
    platform::Result<CorrectionReply> reply;
    bool substituted_chars = false;  // the sentence had characters GBK cannot carry; they were replaced
};

// The text-correction service as the analyser uses it, or any checker answering in its terms.
class CorrectionClient {
public:
    virtual ~CorrectionClient() = default;
    // Checks one sentence (UTF-8). Never throws.
    virtual EcnetResult ecnet(const std::string& sentence) = 0;
    // Checks one sentence that was cut from `paragraph` (the paragraph's text as read) at `origin`, for checks
    // that look past the sentence: a quotation mark opened in one sentence and closed in the next is paired.
    // Checks that see only the sentence answer as ecnet(sentence).
    virtual EcnetResult ecnet_in_paragraph(const std::string& sentence, std::string_view paragraph,
                                           const SentenceOrigin& origin)
    {
        (void)paragraph;
        (void)origin;
        return ecnet(sentence);
    }
    // The document whose sentences come next, before the first of them: checks that weigh the whole document
    // (a term repeated throughout it is a house term, not a slip) look at it here. Others ignore it.
    virtual void begin_document(const Document& document) { (void)document; }
};

// The service's public address; tests and the command line point the client elsewhere.
inline constexpr const char* default_service_base = "https://aip.baidubce.com";

// The most text one request may carry, in bytes of GBK; the service refuses longer texts.
inline constexpr std::size_t max_request_bytes = 511;

// A stretch of a sentence sent as a request of its own.
struct SentencePiece {
    std::string text;             // UTF-8
    std::int64_t gbk_offset = 0;  // where it starts in the GBK form of the whole sentence
};

// Cuts a sentence into pieces of at most max_bytes bytes of GBK each, in order, together the whole sentence.
// Each cut comes after the last "，" "、" "；" "：" or space (ASCII or full-width) that keeps the piece within
// the limit, else after the last character that does. A sentence within the limit is one piece.
std::vector<SentencePiece> cut_for_request(const std::string& sentence, std::size_t max_bytes = max_request_bytes);

// True for failures after which every later request would fail as well: refused keys, and the daily, total
// or cluster quota used up. A run stops at once on them.
bool stops_further_requests(platform::Status status);

// How the requests of one sentence wait: between its pieces, and before sending again after the service
// asked to slow down (QPS limit: after 1 s, then 2 s) or failed inside (after 1 s, once).
struct RequestWaits {
    std::function<void(double seconds)> sleep;  // every retry wait goes through it; a real sleep when empty
    std::function<void()> between_requests;     // the pause between two pieces; half a second of sleep when empty
};

// What one sentence's requests came to, as a run counts it.
struct SentenceCheck {
    std::optional<CorrectionReply> finding;  // a reply with at least one error fragment
    platform::Failure failure;               // status ok unless a request yielded no usable reply
    bool substituted_chars = false;          // the sentence was sent with characters replaced
};

// Asks the client about one sentence. A sentence longer than one request may carry is sent piece by piece;
// the pieces' replies come back as one reply for the whole sentence (its text, fragments at offsets in it,
// the pieces' corrections joined). A piece that still fails after its retries fails the sentence, but what
// the other pieces found is kept; after a failure that stops further requests no more pieces are sent.
SentenceCheck check_sentence(CorrectionClient& client, const std::string& sentence, const RequestWaits& waits = {});
// The same for one sentence of a document, with the paragraph it was cut from (when it goes out in one piece).
SentenceCheck check_sentence(CorrectionClient& client, const Sentence& sentence, const Document& document,
                             const RequestWaits& waits = {});

// The real client: HTTPS to base, token fetched once and reused.
std::unique_ptr<CorrectionClient> make_ecnet_client(const std::string& app_id, const std::string& api_key,
                                                    const std::string& secret_key,
                                                    const std::string& base = default_service_base);

}  // namespace analysis
