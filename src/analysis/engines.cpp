/*
 * Combines and applies correction fragments whose positions are GBK byte offsets into a reply's
 * text. apply_corrections builds the corrected text from fragments. merge_replies adds the
 * built-in checker's fragments to the service's wherever they do not overlap. KnownWords finds and
 * drops fragments that touch words from a given list. Each change to the fragments rebuilds the
 * corrected text.
 */
#include "analysis/engines.h"

#include "char_offsets.h"

#include "checker/word_matcher.h"
#include "platform/gbk.h"

#include <algorithm>

namespace analysis {

namespace {

// Half-open byte ranges that share a byte; an empty fragment counts as the byte it stands before.
bool overlap(std::int64_t b1, std::int64_t e1, std::int64_t b2, std::int64_t e2)
{
    // An empty range is widened to one byte. So 3..3 and 3..5 share byte 3, while 1..3 and 3..5
    // share none.
    return b1 < std::max(e2, b2 + 1) && b2 < std::max(e1, b1 + 1);
}

}  // namespace

// Fragments are applied in begin order. CharOffsets maps their GBK offsets to characters. A
// fragment that starts inside text already replaced is skipped, so among overlapping fragments
// only the first one is applied.
std::string apply_corrections(const std::string& text, const std::vector<ErrorFragment>& fragments)
{
    const CharOffsets chars(text);
    std::vector<const ErrorFragment*> ordered;
    for (const auto& f : fragments) ordered.push_back(&f);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ErrorFragment* a, const ErrorFragment* b) { return a->begin_pos < b->begin_pos; });
    std::string out;
    std::size_t done = 0;  // characters copied or replaced
    for (const ErrorFragment* f : ordered) {
        const std::size_t begin = chars.char_at_begin(f->begin_pos);
        // An end that falls before begin makes the fragment an insertion at begin.
        const std::size_t end = std::max(begin, chars.char_at_end(f->end_pos));
        if (begin < done) continue;
        out.append(text, chars.utf8[done], chars.utf8[begin] - chars.utf8[done]);
        out += f->correct_frag;
        done = end;
    }
    out.append(text, chars.utf8[done], std::string::npos);
    return out;
}

CorrectionReply merge_replies(CorrectionReply service, const CorrectionReply& local)
{
    if (local.item.vec_fragment.empty()) return service;
    const std::string service_gbk = platform::gbk_encode(service.text).bytes;
    const std::string local_gbk = platform::gbk_encode(local.text).bytes;
    // When one text is a GBK prefix of the other, the longer text is kept, so both sets of offsets
    // stay inside it.
    if (local_gbk.starts_with(service_gbk)) {
        service.text = local.text;
    } else if (!service_gbk.starts_with(local_gbk)) {
        return service;  // the texts differ: the built-in checker's offsets say nothing about the service's text
    }
    auto& fragments = service.item.vec_fragment;
    const std::size_t from_service = fragments.size();
    for (const auto& f : local.item.vec_fragment) {
        // Overlap is checked only against the service's own fragments.
        const bool taken = std::any_of(fragments.begin(), fragments.begin() + static_cast<std::ptrdiff_t>(from_service),
                                       [&](const ErrorFragment& s) {
                                           return overlap(s.begin_pos, s.end_pos, f.begin_pos, f.end_pos);
                                       });
        if (!taken) fragments.push_back(f);
    }
    if (fragments.size() == from_service) return service;
    std::stable_sort(fragments.begin(), fragments.end(),
                     [](const ErrorFragment& a, const ErrorFragment& b) { return a.begin_pos < b.begin_pos; });
    service.item.correct_query = apply_corrections(service.text, fragments);
    return service;
}

KnownWords::KnownWords(const std::vector<std::string>& words) : matcher_(std::make_unique<checker::WordMatcher>(words)) {}

KnownWords::~KnownWords() = default;

std::vector<std::size_t> KnownWords::known_fragments(const CorrectionReply& reply) const
{
    std::vector<std::size_t> out;
    const auto& fragments = reply.item.vec_fragment;
    if (fragments.empty() || matcher_->empty()) return out;
    const CharOffsets chars(reply.text);
    struct Range {
        std::int64_t begin, end;  // GBK bytes
    };
    std::vector<Range> known;
    for (std::size_t c = 0; c < chars.chars(); ++c) {
        // At each character start, every listed word that matches there becomes a GBK range, found
        // by walking to the character where the match ends.
        matcher_->each_at(reply.text, chars.utf8[c], [&](std::size_t length, std::int32_t) {
            std::size_t end = c;
            while (chars.utf8[end] < chars.utf8[c] + length) ++end;
            known.push_back({static_cast<std::int64_t>(chars.gbk[c]), static_cast<std::int64_t>(chars.gbk[end])});
        });
    }
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        const ErrorFragment& f = fragments[i];
        if (std::any_of(known.begin(), known.end(),
                        [&](const Range& k) { return overlap(f.begin_pos, f.end_pos, k.begin, k.end); }))
            out.push_back(i);
    }
    return out;
}

void KnownWords::drop_known(CorrectionReply& reply) const
{
    const std::vector<std::size_t> known = known_fragments(reply);
    if (known.empty()) return;
    auto& fragments = reply.item.vec_fragment;
    // Erasing from the highest index down keeps the lower indices valid.
    for (auto it = known.rbegin(); it != known.rend(); ++it) fragments.erase(fragments.begin() + static_cast<std::ptrdiff_t>(*it));
    reply.item.correct_query = fragments.empty() ? reply.text : apply_corrections(reply.text, fragments);
}

}  // namespace analysis
