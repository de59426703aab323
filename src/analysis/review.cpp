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

}  // namespace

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

        // The correction of [from, to): the fragment's own, or what correct_query puts there.
        std::optional<std::u32string> right;
        if (!frag.correct_frag.empty()) {
            right = to_u32(frag.correct_frag);
        } else if (sent_as_is && query.size() + (to - from) >= text.size() &&
                   query.compare(0, from, text, 0, from) == 0 &&
                   query.compare(query.size() - (text.size() - to), std::u32string::npos, text, to) == 0) {
            right = query.substr(from, query.size() - (text.size() - to) - from);
        }
        if (right && *right == text.substr(from, to - from)) right.reset();  // no change after all

        mark.comment.push_back(right ? "错误：" + wrong + " → 建议：" + to_utf8(*right)
                                     : "错误：" + wrong + "（没有给出改法）");
        mark.comment.push_back("整句建议：" + reply.item.correct_query);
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
