#include "analysis/text_ai_analyse.h"

#include <iterator>
#include <system_error>
#include <thread>

namespace analysis {

namespace {

// The marks in UTF-8. UTF-8 never places one character's bytes inside another's, so a byte search finds
// exactly the characters, and text with stray bytes passes through unchanged.
constexpr std::string_view full_stop = "\u3002";  // 。
constexpr std::string_view semicolon = "\uFF1B";  // ；
constexpr std::string_view colon = "\uFF1A";      // ：
constexpr std::size_t sentence_min_length = 10;

// Cuts text at every mark, keeping empty pieces and dropping the marks.
template <typename Fn>
void cut(std::string_view text, std::string_view mark, Fn&& each)
{
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(mark, start);
        if (at == std::string_view::npos) {
            each(text.substr(start));
            return;
        }
        each(text.substr(start, at - start));
        start = at + mark.size();
    }
}

// The three closing marks are three bytes each: compared byte by byte, this runs once for every piece.
static_assert(full_stop.size() == 3 && semicolon.size() == 3 && colon.size() == 3);
bool ends_with_closing_mark(std::string_view s)
{
    if (s.size() < 3) return false;
    const char* t = s.data() + s.size() - 3;
    const auto is = [t](std::string_view mark) { return t[0] == mark[0] && t[1] == mark[1] && t[2] == mark[2]; };
    return is(full_stop) || is(semicolon) || is(colon);
}

// Appends "。" to a piece that does not end in a closing mark, then applies the sentence length filter
// right away (trim, keep when longer than ten characters) instead of building the unfiltered list first.
// Trimming the piece with its full stop can only remove leading white space, since the stop ends it.
void keep_piece(std::string_view piece, TextList& sentences)
{
    if (ends_with_closing_mark(piece)) return;
    const std::string_view kept = trim_start(piece);
    // The full stop is one more character.
    if (!longer_than(kept, sentence_min_length - 1)) return;
    std::string s;
    s.reserve(kept.size() + full_stop.size());
    s.append(kept);
    s.append(full_stop);
    sentences.push_back(std::move(s));
}

void split_range(TextList::const_iterator begin, TextList::const_iterator end, bool at_semicolon, TextList& pieces)
{
    // About three sentences to a paragraph in ordinary prose: enough room that the list seldom moves.
    pieces.reserve(pieces.size() + static_cast<std::size_t>(end - begin) * 3);
    for (auto it = begin; it != end; ++it) {
        cut(*it, full_stop, [&](std::string_view piece) {
            if (at_semicolon)
                cut(piece, semicolon, [&](std::string_view small) { keep_piece(small, pieces); });
            else
                keep_piece(piece, pieces);
        });
    }
}

TextList split(const TextList& list1, bool at_semicolon)
{
    TextList pieces;
    // A long document is cut in two halves at once, the second on another thread; the halves are joined in
    // order, so the result is the same as cutting it in one go.
    constexpr std::size_t parallel_from = 2000;
    if (list1.size() < parallel_from) {
        split_range(list1.begin(), list1.end(), at_semicolon, pieces);
        return pieces;
    }
    const auto middle = list1.begin() + static_cast<std::ptrdiff_t>(list1.size() / 2);
    TextList second;
    std::thread other;
    try {
        other = std::thread([&] { split_range(middle, list1.end(), at_semicolon, second); });
    } catch (const std::system_error&) {
        split_range(middle, list1.end(), at_semicolon, second);  // no second thread: cut it here
    }
    split_range(list1.begin(), middle, at_semicolon, pieces);
    if (other.joinable()) other.join();
    pieces.reserve(pieces.size() + second.size());
    std::move(second.begin(), second.end(), std::back_inserter(pieces));
    return pieces;
}

}  // namespace

TextList TextAIAnalyse::filter_short_text(const TextList& list1, std::size_t length)
{
    TextList out;
    for (const auto& s : list1) {
        const std::string_view t = trimmed(s);
        if (longer_than(t, length)) out.emplace_back(t);
    }
    return out;
}

TextList TextAIAnalyse::filter_short_text(TextList&& list1, std::size_t length)
{
    TextList out;
    out.reserve(list1.size());
    for (auto& s : list1) {
        // Trimmed where it lies: no second copy of the document's text.
        const std::string_view t = trimmed(s);
        if (!longer_than(t, length)) continue;
        const auto begin = static_cast<std::size_t>(t.data() - s.data());
        s.resize(begin + t.size());
        s.erase(0, begin);
        out.push_back(std::move(s));
    }
    return out;
}

TextList TextAIAnalyse::split_text(const TextList& list1)
{
    return split(list1, false);
}

TextList TextAIAnalyse::split_text2(const TextList& list1)
{
    return split(list1, true);
}

}  // namespace analysis
