#include "analysis/review.h"

#include "analysis/report.h"
#include "analysis/rules.h"
#include "analysis/text.h"
#include "char_offsets.h"
#include "docx/docx_review.h"
#include "platform/file_system.h"

#include <algorithm>
#include <filesystem>

namespace analysis {

namespace {

// Characters [from, to) of a text, as UTF-8.
std::string characters(const std::u32string& text, std::size_t from, std::size_t to)
{
    return to_utf8(std::u32string_view(text).substr(from, to - from));
}

// The correction of [from, to) of text: the fragment's own, or, when query_fits, what correct_query puts
// there; nothing when neither says or the correction changes nothing.
std::optional<std::u32string> correction_of(const ErrorFragment& frag, const std::u32string& text,
                                            const std::u32string& query, std::size_t from, std::size_t to,
                                            bool query_fits)
{
    std::optional<std::u32string> right;
    if (!frag.correct_frag.empty()) {
        right = to_u32(frag.correct_frag);
    } else if (query_fits && query.size() + (to - from) >= text.size() && query.compare(0, from, text, 0, from) == 0 &&
               query.compare(query.size() - (text.size() - to), std::u32string::npos, text, to) == 0) {
        right = query.substr(from, query.size() - (text.size() - to) - from);
    }
    if (right && *right == text.substr(from, to - from)) right.reset();  // no change after all
    return right;
}

}  // namespace

std::optional<std::string> fragment_correction(const CorrectionReply& reply, std::size_t fragment)
{
    if (fragment >= reply.item.vec_fragment.size()) return std::nullopt;
    const CharRange at = wrong_stretches(reply)[fragment];
    const auto right = correction_of(reply.item.vec_fragment[fragment], to_u32(reply.text),
                                     to_u32(reply.item.correct_query), at.begin, at.end, true);
    if (!right) return std::nullopt;
    return to_utf8(*right);
}

std::string corrected_sentence(const CorrectionReply& reply, std::size_t fragment)
{
    const std::optional<std::string> right = fragment_correction(reply, fragment);
    if (!right) return reply.text;
    const CharRange at = wrong_stretches(reply)[fragment];
    const std::u32string text = to_u32(reply.text);
    return to_utf8(text.substr(0, at.begin)) + *right + to_utf8(text.substr(at.end));
}

std::vector<CharRange> wrong_stretches(const CorrectionReply& reply)
{
    std::vector<CharRange> out;
    const CharOffsets chars(reply.text);
    for (const ErrorFragment& frag : reply.item.vec_fragment) {
        const std::size_t from = std::min(chars.char_at_begin(frag.begin_pos), chars.chars());
        CharRange at{from, std::min(std::max(from, chars.char_at_end(frag.end_pos)), chars.chars())};
        // Offsets that miss the text (it was sent altered): where the quoted stretch first stands, if it does.
        if (at.begin == at.end && !frag.ori_frag.empty()) {
            if (const auto byte = reply.text.find(frag.ori_frag); byte != std::string::npos) {
                at.begin = char_count(std::string_view(reply.text).substr(0, byte));
                at.end = at.begin + char_count(frag.ori_frag);
            }
        }
        out.push_back(at);
    }
    return out;
}

std::vector<platform::ReviewMark> review_marks(const PlacedFinding& finding)
{
    std::vector<platform::ReviewMark> marks;
    const Sentence& sentence = finding.sentence;
    const CorrectionReply& reply = finding.reply;
    const std::u32string text = to_u32(sentence.text);
    const SentenceOrigin& origin = sentence.origin;
    // The sentence's own characters in the paragraph; past them only the closing "。", when it is there.
    const std::size_t own = origin.end - origin.begin;
    const std::size_t placeable = origin.stop_in_text ? own + 1 : own;
    // A sentence sent altered has offsets that do not fit the document's characters.
    const bool sent_as_is = !finding.substituted_chars && reply.text == sentence.text;
    const CharOffsets chars(reply.text);
    const std::u32string query = to_u32(reply.item.correct_query);

    for (const ErrorFragment& frag : reply.item.vec_fragment) {
        platform::ReviewMark mark;
        mark.paragraph = origin.paragraph;
        mark.sentence = origin.begin;
        std::size_t from = chars.char_at_begin(frag.begin_pos);
        std::size_t to = std::max(from, chars.char_at_end(frag.end_pos));
        from = std::min(from, text.size());
        to = std::min(to, text.size());
        const std::string wrong = sent_as_is ? characters(text, from, to) : frag.ori_frag;

        const std::optional<std::u32string> right = correction_of(frag, text, query, from, to, sent_as_is);

        mark.comment.push_back(right ? "错误：" + wrong + " → 建议：" + to_utf8(*right)
                                     : "错误：" + wrong + "（没有给出改法）");
        // The corrected sentence once per finding: its marks share their paragraph's comment, which lists a line
        // once, and a long sentence with many marks would otherwise be copied for each.
        if (marks.empty()) mark.comment.push_back("整句建议：" + reply.item.correct_query);
        if (std::string cited = rule_citation(frag.rule, frag.reason); !cited.empty()) mark.comment.push_back(std::move(cited));

        // Only what differs becomes the change: 个有休 → 个优秀 changes 有休.
        std::size_t b = from;
        std::size_t e = to;
        std::u32string replacement;
        if (right) {
            std::size_t lead = 0;
            while (lead < right->size() && b + lead < e && (*right)[lead] == text[b + lead]) ++lead;
            std::size_t tail = 0;
            while (tail < right->size() - lead && e - tail > b + lead &&
                   (*right)[right->size() - 1 - tail] == text[e - 1 - tail])
                ++tail;
            b += lead;
            e -= tail;
            replacement = right->substr(lead, right->size() - lead - tail);
            // A pure insertion takes the character before it along (or after it, at the start), so every
            // change has characters to anchor on.
            if (b == e) {
                if (b > 0) {
                    --b;
                    replacement.insert(replacement.begin(), text[b]);
                } else if (e < text.size()) {
                    replacement.push_back(text[e]);
                    ++e;
                }
            }
        }
        mark.unplaced_note = "（未能在原文中准确标出这一处，批注加在所在段落上）";
        if (!sent_as_is || b >= e || e > placeable) {
            mark.whole_paragraph = true;
        } else {
            mark.begin = origin.begin + b;
            mark.end = origin.begin + e;
            mark.expected = characters(text, b, e);
            if (right) mark.replacement = to_utf8(replacement);
        }
        marks.push_back(std::move(mark));
    }
    return marks;
}

platform::Result<platform::ReviewCounts> write_review_copy(std::string_view document, const std::string& copy_path,
                                                           const std::vector<PlacedFinding>& findings,
                                                           const platform::ReviewAuthor& author)
{
    std::vector<platform::ReviewMark> marks;
    for (const auto& f : findings) {
        auto more = review_marks(f);
        marks.insert(marks.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return platform::write_reviewed_copy_of(document, copy_path, marks, author);
}

std::string review_copy_path_for(const std::string& doc_path, const std::string& folder)
{
    // The file's own name on this system: on Linux a backslash or a colon is part of it.
    std::string name = platform::file_name_of(doc_path);
    if (name.size() > 5) {
        std::string ext = name.substr(name.size() - 5);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".docx") name.resize(name.size() - 5);
    }
    return folder + "/" + name + "_校对.docx";
}

}  // namespace analysis
