#include "analysis/learning.h"

#include "analysis/decisions.h"
#include "char_offsets.h"
#include "docx/docx_reader.h"
#include "docx/docx_review.h"
#include "platform/file_system.h"

#include <set>
#include <tuple>

namespace analysis {

namespace {

// Characters of context kept on either side of a stretch.
constexpr std::size_t context_chars = 6;

constexpr std::string_view full_stop = "。";

std::string without_stop(std::string text)
{
    if (text.ends_with(full_stop)) text.resize(text.size() - full_stop.size());
    return text;
}

bool contains(const std::string& text, const std::string& part)
{
    return !part.empty() && text.find(part) != std::string::npos;
}

}  // namespace

std::vector<platform::CopyMark> copy_marks_for(const std::filesystem::path& document,
                                               const std::vector<Sentence>& sentences,
                                               const std::vector<PlacedFinding>& findings)
{
    std::vector<platform::CopyMark> marks;
    for (const PlacedFinding& f : findings) {
        // A sentence sent altered has offsets that do not fit the document's characters: no change was made.
        if (f.substituted_chars || f.reply.text != f.sentence.text) continue;
        std::size_t index = 0;
        while (index < sentences.size() && !(sentences[index].origin == f.sentence.origin)) ++index;
        const CharOffsets chars(f.sentence.text);
        // The sentence's own characters: a "。" the check appended is not in the document.
        const std::size_t body = chars.chars() - (f.sentence.origin.stop_in_text ? 0 : 1);
        for (const ErrorFragment& fragment : f.reply.item.vec_fragment) {
            const std::size_t from = chars.char_at_begin(fragment.begin_pos);
            const std::size_t to = chars.char_at_end(fragment.end_pos);
            if (fragment.correct_frag.empty() || fragment.correct_frag == chars.slice(from, to) || to > body) continue;
            platform::CopyMark m;
            m.document = platform::utf8_from_path(document);
            m.sentence = f.sentence.text;
            // The neighbours' characters next to the sentence: a correction further into them changes nothing.
            if (index < sentences.size()) {
                if (index > 0) {
                    const std::string before = without_stop(sentences[index - 1].text);
                    const CharOffsets b(before);
                    m.before = b.slice(b.chars() > context_chars ? b.chars() - context_chars : 0, b.chars());
                }
                if (index + 1 < sentences.size()) m.after = CharOffsets(sentences[index + 1].text).slice(0, context_chars);
            }
            m.left = chars.slice(from > context_chars ? from - context_chars : 0, from);
            m.right = chars.slice(to, std::min(body, to + context_chars));
            m.ori_frag = chars.slice(from, to);
            m.correct_frag = fragment.correct_frag;
            m.source = decision_source(fragment);
            marks.push_back(std::move(m));
        }
    }
    return marks;
}

namespace {

// Decided where the stretch stands with the characters around it: in the paragraph whose neighbourhood holds
// the sentence's neighbours best, since the user may have added or removed paragraphs.
FindingOutcome outcome_in(const platform::CopyMark& m, const platform::CopyViews& views)
{
    const std::string with_ori = m.left + m.ori_frag + m.right;
    const std::string with_fix = m.left + m.correct_frag + m.right;
    const auto& acc = views.accepted.paragraphs;
    const auto& rej = views.rejected.paragraphs;
    const bool aligned = acc.size() == rej.size();
    // A neighbour in the same paragraph counts twice, one in the paragraph before or after once.
    const auto neighbour_score = [&](std::size_t p, const std::string& part) {
        if (part.empty()) return 0;
        if (contains(acc[p].text, part)) return 2;
        if ((p > 0 && contains(acc[p - 1].text, part)) || (p + 1 < acc.size() && contains(acc[p + 1].text, part)))
            return 1;
        return 0;
    };
    int best_score = -1;
    FindingOutcome best = FindingOutcome::rewritten;
    for (std::size_t p = 0; p < acc.size(); ++p) {
        const std::string& a = acc[p].text;
        const std::string& r = aligned ? rej[p].text : a;
        std::optional<FindingOutcome> here;
        if (a != r && contains(a, with_fix) && contains(r, with_ori))
            here = FindingOutcome::open;
        else if (contains(a, with_fix))
            here = FindingOutcome::accepted;
        else if (contains(a, with_ori))
            here = FindingOutcome::rejected;
        if (!here) continue;
        const int score = neighbour_score(p, m.before) + neighbour_score(p, m.after);
        if (score > best_score) {
            best_score = score;
            best = *here;
        }
    }
    return best;
}

}  // namespace

platform::Result<LearnSummary> learn_from_copy(platform::ResultsStore& store, const std::filesystem::path& copy)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(copy, ec).lexically_normal();
    std::vector<platform::CopyMark> marks = store.copy_marks(platform::utf8_from_path(full));
    if (marks.empty()) {
        // Moved or saved under another folder: a copy of the same name the store knows.
        for (const auto& known : store.copies())
            if (platform::path_from_utf8(known).filename() == full.filename()) marks = store.copy_marks(known);
    }
    const platform::Result<std::string> bytes = platform::read_package_file(platform::utf8_from_path(full));
    if (!bytes) return bytes.failure();
    const platform::Result<platform::CopyViews> views = platform::read_copy_views(*bytes, review_author);
    if (!views) return views.failure();
    if (marks.empty())
        return platform::fail(platform::Status::copy_not_ours, platform::utf8_from_path(full),
                              views->changes + views->comments > 0 ? 1 : 0);

    std::set<std::tuple<std::string, std::string, std::string>> known_before;
    for (const auto& e : store.learned_exceptions())
        known_before.emplace(e.pair.ori_frag, e.pair.correct_frag, e.pair.source);

    LearnSummary summary;
    for (const platform::CopyMark& m : marks) {
        const FindingOutcome outcome = outcome_in(m, *views);
        switch (outcome) {
        case FindingOutcome::accepted: ++summary.accepted; break;
        case FindingOutcome::rejected: ++summary.rejected; break;
        case FindingOutcome::open: ++summary.open; break;
        case FindingOutcome::rewritten: ++summary.rewritten; break;
        }
        if (outcome == FindingOutcome::accepted || outcome == FindingOutcome::rejected)
            store.record_decision({m.sentence, m.ori_frag, m.correct_frag, m.source, m.document,
                                   outcome == FindingOutcome::accepted ? platform::Decision::accepted
                                                                       : platform::Decision::rejected});
    }
    for (auto& e : store.learned_exceptions())
        if (!known_before.count({e.pair.ori_frag, e.pair.correct_frag, e.pair.source}))
            summary.new_exceptions.push_back(std::move(e));
    return summary;
}

}  // namespace analysis
