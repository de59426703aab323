#include "analysis/extraction.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cctype>
#include <cstdint>

namespace analysis {

namespace {

// The marks in UTF-8. UTF-8 never places one character's bytes inside another's, so a byte search finds
// exactly the characters, and text with stray bytes passes through unchanged.
constexpr std::string_view full_stop = "\u3002";  // 。
constexpr std::string_view semicolon = "\uFF1B";  // ；
constexpr std::string_view colon = "\uFF1A";      // ：

// Cuts text at every mark, keeping empty pieces and dropping the marks: each(piece, its byte offset in text,
// whether a mark follows it).
template <typename Each>
void cut(std::string_view text, std::string_view mark, Each&& each)
{
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(mark, start);
        if (at == std::string_view::npos) {
            each(text.substr(start), start, false);
            return;
        }
        each(text.substr(start, at - start), start, true);
        start = at + mark.size();
    }
}

bool ends_with_closing_mark(std::string_view s)
{
    return s.ends_with(full_stop) || s.ends_with(semicolon) || s.ends_with(colon);
}

// Every piece of one text, cut at "。" (and at "；" when at_semicolon), marks dropped, empty pieces kept:
// each(piece, its byte offset in text, whether the text's own "。" follows it).
template <typename Each>
void cut_pieces(std::string_view text, bool at_semicolon, Each&& each)
{
    cut(text, full_stop, [&](std::string_view piece, std::size_t offset, bool stop_follows) {
        if (!at_semicolon) return each(piece, offset, stop_follows);
        // Pieces cut at "；" get an appended "。"; only the last one can be followed by the text's own.
        cut(piece, semicolon, [&](std::string_view small, std::size_t small_offset, bool semicolon_follows) {
            each(small, offset + small_offset, stop_follows && !semicolon_follows);
        });
    });
}

// Whether a piece is one the service is sent: it does not end in a closing mark, and its body (leading white
// space trimmed) makes a sentence longer than sentence_min_length characters with its "。".
bool sendable(std::string_view piece, std::string_view body)
{
    return !ends_with_closing_mark(piece) && longer_than(body, sentence_min_length - 1);
}

// The sentences of one text: keep(body, byte offset of body in text, whether the text's own "。" follows it)
// for every piece that is kept; the sentence sent is body + "。". A piece ending in a closing mark is dropped;
// leading white space is trimmed (white space before the appended "。" stays); the sentence must be longer
// than sentence_min_length characters, its "。" included.
template <typename Keep>
void cut_sentences(std::string_view text, bool at_semicolon, Keep&& keep)
{
    cut_pieces(text, at_semicolon, [&](std::string_view piece, std::size_t offset, bool stop_follows) {
        const std::string_view body = trim_start(piece);
        if (!sendable(piece, body)) return;
        keep(body, offset + static_cast<std::size_t>(body.data() - piece.data()), stop_follows);
    });
}

std::string with_stop(std::string_view body)
{
    std::string s;
    s.reserve(body.size() + full_stop.size());
    s.append(body);
    s.append(full_stop);
    return s;
}

TextList split(const TextList& list1, bool at_semicolon)
{
    TextList sentences;
    for (const auto& text : list1)
        cut_sentences(text, at_semicolon,
                      [&](std::string_view body, std::size_t, bool) { sentences.push_back(with_stop(body)); });
    return sentences;
}

}  // namespace

bool is_excluded_style(const std::string& name)
{
    if (name == "Title" || name == "Quote") return true;
    // Word stores the built-in heading as "heading 1"; some producers capitalise it.
    static constexpr std::string_view heading = "heading 1";
    if (name.size() != heading.size()) return false;
    for (std::size_t i = 0; i < heading.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != heading[i]) return false;
    return true;
}

TextList filter_style(const Document& document)
{
    TextList out;
    for (const auto& p : document.paragraphs)
        if (!is_excluded_style(p.style_name)) out.push_back(p.text);
    return out;
}

TextList filter_short_text(const TextList& list1, std::size_t length)
{
    TextList out;
    for (const auto& s : list1) {
        const std::string_view t = trimmed(s);
        if (longer_than(t, length)) out.emplace_back(t);
    }
    return out;
}

TextList split_text(const TextList& list1)
{
    return split(list1, false);
}

TextList split_text2(const TextList& list1)
{
    return split(list1, true);
}

std::vector<Sentence> checkable_sentences(const Document& document, bool at_semicolon)
{
    std::vector<Sentence> out;
    for (std::size_t index = 0; index < document.paragraphs.size(); ++index) {
        const auto& p = document.paragraphs[index];
        if (is_excluded_style(p.style_name)) continue;
        const std::string_view text = p.text;
        const std::string_view kept = trimmed(text);
        if (!longer_than(kept, paragraph_min_length)) continue;
        const auto lead = static_cast<std::size_t>(kept.data() - text.data());
        // Sentences come in text order: count characters up to each from where the last one started.
        std::size_t counted_bytes = 0;
        std::size_t counted_chars = 0;
        cut_sentences(kept, at_semicolon, [&](std::string_view body, std::size_t offset, bool stop_in_text) {
            const std::size_t byte_begin = lead + offset;
            counted_chars += char_count(text.substr(counted_bytes, byte_begin - counted_bytes));
            counted_bytes = byte_begin;
            const std::size_t begin = counted_chars;
            out.push_back({with_stop(body), {index, p.place, begin, begin + char_count(body), stop_in_text}});
        });
    }
    return out;
}

namespace {

// Whether a text holds a letter, a digit or a Han character: a piece of only marks and spaces is no sentence.
bool has_words(std::string_view utf8)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_isalnum(c)) return true;
    }
    return false;
}

}  // namespace

ReadableSentences readable_sentences(const Document& document, bool at_semicolon)
{
    ReadableSentences out;
    for (std::size_t index = 0; index < document.paragraphs.size(); ++index) {
        const auto& p = document.paragraphs[index];
        const std::string_view text = p.text;
        const std::string_view kept = trimmed(text);
        if (kept.empty()) continue;
        // What the service is sent of this paragraph, if anything.
        const bool paragraph_sent = !is_excluded_style(p.style_name) && longer_than(kept, paragraph_min_length);
        const auto lead = static_cast<std::size_t>(kept.data() - text.data());
        std::size_t counted_bytes = 0;
        std::size_t counted_chars = 0;
        cut_pieces(kept, at_semicolon, [&](std::string_view piece, std::size_t offset, bool stop_in_text) {
            const std::string_view body = trim_start(piece);
            const bool sent = paragraph_sent && sendable(piece, body);
            if (!sent && !has_words(body)) return;
            const std::size_t byte_begin = lead + offset + static_cast<std::size_t>(body.data() - piece.data());
            counted_chars += char_count(text.substr(counted_bytes, byte_begin - counted_bytes));
            counted_bytes = byte_begin;
            const std::size_t begin = counted_chars;
            out.sentences.push_back({with_stop(body), {index, p.place, begin, begin + char_count(body), stop_in_text}});
            out.sent.push_back(sent);
        });
    }
    return out;
}

TextList texts_of(const std::vector<Sentence>& sentences)
{
    TextList out;
    out.reserve(sentences.size());
    for (const auto& s : sentences) out.push_back(s.text);
    return out;
}

}  // namespace analysis
