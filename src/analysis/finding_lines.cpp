/*
 * Turns a check's findings into one display line per error fragment, skipping fragments a
 * leave-out predicate names, and words each suggestion for a user. It also converts character
 * ranges to UTF-16 unit ranges and builds dismissal keys from a sentence and a fragment, so a set
 * of turned-down keys becomes such a predicate. The predicate from leave_out_dismissed holds the
 * set by reference, so the set must outlive it.
 */
#include "analysis/finding_lines.h"

#include "analysis/rules.h"
#include "platform/utf8.h"

#include <algorithm>

namespace analysis {

std::vector<FindingLine> finding_lines(const CheckResult& result, const LeaveFragmentOut& leave_out)
{
    std::vector<FindingLine> lines;
    for (std::size_t i = 0; i < result.findings.size(); ++i) {
        const PlacedFinding& pf = result.findings[i];
        const std::string* paragraph = nullptr;
        if (const auto it = result.paragraphs.find(pf.sentence.origin.paragraph); it != result.paragraphs.end())
            paragraph = &it->second;
        const auto& fragments = pf.reply.item.vec_fragment;
        // Stored stretches are used only when there is one per fragment; otherwise they are worked
        // out again from the reply.
        const std::vector<CharRange> stretches =
            pf.stretches.size() == fragments.size() ? pf.stretches : wrong_stretches(pf.reply);
        for (std::size_t k = 0; k < fragments.size(); ++k) {
            const ErrorFragment& f = fragments[k];
            if (leave_out && leave_out(pf.reply.text, f)) continue;
            FindingLine line;
            line.finding = i;
            line.fragment = k;
            line.wrong = stretches[k];
            line.wrong_text = f.ori_frag;
            // With no quoted wrong text, it is cut from the reply text between the stretch's
            // character positions; end is raised to begin so a reversed stretch yields empty text.
            if (line.wrong_text.empty()) {
                const std::string_view text = pf.reply.text;
                const std::size_t begin = platform::byte_of_char(text, line.wrong.begin);
                const std::size_t end = platform::byte_of_char(text, std::max(line.wrong.begin, line.wrong.end));
                line.wrong_text = text.substr(begin, end - begin);
            }
            line.correction = fragment_correction(pf.reply, k);
            if (line.correction) line.corrected = corrected_sentence(pf.reply, k);
            line.source = finding_source(f.rule);
            line.citation = rule_citation(f.rule, f.reason);
            line.paragraph = paragraph;
            if (paragraph) line.in_paragraph = {pf.sentence.origin.begin, pf.sentence.origin.end};
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::string suggestion_wording(const std::string& wrong, const std::optional<std::string>& correction)
{
    if (correction && correction->empty()) return "删除「" + wrong + "」";
    if (!correction) return wrong + "（无建议写法）";
    // 的的 → 的: one of two alike is to go.
    if (wrong == *correction + *correction) return "删除重复的「" + *correction + "」";
    return wrong + " → " + *correction;
}

CharRange utf16_range(std::string_view text, const CharRange& chars)
{
    const auto units = [text](std::size_t n) {
        std::size_t i = 0;
        std::size_t count = 0;
        for (std::size_t c = 0; c < n && i < text.size(); ++c)
            count += platform::next_code_point(text, i) > 0xFFFF ? 2 : 1;
        return count;
    };
    const std::size_t begin = units(chars.begin);
    return {begin, std::max(begin, units(chars.end))};
}

std::string dismissal_key(const std::string& sentence, const ErrorFragment& f)
{
    // Fields are joined by the unit separator 0x1F: sentence "S", bytes 3 to 6, rule "typo.list"
    // gives "S␟3␟6␟typo.list"; service fragments end with an empty rule.
    return sentence + '\x1f' + std::to_string(f.begin_pos) + '\x1f' + std::to_string(f.end_pos) + '\x1f' + f.rule;
}

LeaveFragmentOut leave_out_dismissed(const std::set<std::string>& keys)
{
    // An empty function here lets finding_lines skip the lookup entirely.
    if (keys.empty()) return {};
    return [&keys](const std::string& sentence, const ErrorFragment& f) {
        return keys.count(dismissal_key(sentence, f)) > 0;
    };
}

}  // namespace analysis
