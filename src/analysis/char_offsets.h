#pragma once

#include "platform/gbk.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace analysis {

// A text's characters in both encodings: where each starts in its UTF-8 bytes and in its GBK bytes, which is
// what fragment offsets count. The one place a GBK offset becomes a character: the engines, the report and
// the reviewed copy all go through it. Text is always cut from the UTF-8 itself, so a character GBK lacks
// (sent as '?') is shown as it is.
struct CharOffsets {
    std::vector<std::size_t> utf8;  // every character's start, then the UTF-8 size
    std::vector<std::size_t> gbk;   // every character's start, then the GBK size
    std::string_view text;          // the text itself, which must outlive this

    explicit CharOffsets(std::string_view text_) : gbk(platform::gbk_encode(text_).starts), text(text_)
    {
        // Characters as the GBK encoder reads them: a broken UTF-8 sequence is one character up to the first
        // byte that cannot continue it, as ICU's conversion reads it.
        utf8.reserve(gbk.size());
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto length = static_cast<std::int32_t>(text.size());
        for (std::int32_t i = 0; i < length;) {
            utf8.push_back(static_cast<std::size_t>(i));
            UChar32 c = 0;
            U8_NEXT(bytes, i, length, c);
            (void)c;
        }
        utf8.push_back(text.size());
        if (utf8.size() == gbk.size()) return;
        // Should the two ever read the bytes differently, each character is encoded on its own: the offsets
        // stay in order and inside the text.
        gbk.assign(1, 0);
        for (std::size_t c = 0; c + 1 < utf8.size(); ++c)
            gbk.push_back(gbk.back() + platform::gbk_encode(text.substr(utf8[c], utf8[c + 1] - utf8[c])).bytes.size());
    }

    // The GBK offset of a UTF-8 offset: of the character starting there, or, inside a character, of its start
    // (a begin) or of its end (an end).
    std::size_t gbk_at_begin(std::size_t utf8_offset) const
    {
        return gbk[static_cast<std::size_t>(std::upper_bound(utf8.begin(), utf8.end(), utf8_offset) - utf8.begin()) - 1];
    }
    std::size_t gbk_at_end(std::size_t utf8_offset) const
    {
        return gbk[static_cast<std::size_t>(std::lower_bound(utf8.begin(), utf8.end(), utf8_offset) - utf8.begin())];
    }

    std::size_t chars() const { return utf8.size() - 1; }

    // Characters [from, to) of the text, as UTF-8; clamped to the text, empty when to is not past from.
    std::string_view slice(std::size_t from, std::size_t to) const
    {
        from = std::min(from, chars());
        to = std::min(to, chars());
        if (to <= from) return {};
        return text.substr(utf8[from], utf8[to] - utf8[from]);
    }

    // The character a GBK begin offset falls in, and the one an end offset closes (offsets clamped).
    std::size_t char_at_begin(std::int64_t byte) const
    {
        const auto b = static_cast<std::size_t>(std::max<std::int64_t>(byte, 0));
        return static_cast<std::size_t>(std::upper_bound(gbk.begin(), gbk.end(), b) - gbk.begin()) - 1;
    }
    std::size_t char_at_end(std::int64_t byte) const
    {
        const auto e = static_cast<std::size_t>(std::max<std::int64_t>(byte, 0));
        const auto it = std::lower_bound(gbk.begin(), gbk.end(), e);
        return it == gbk.end() ? chars() : static_cast<std::size_t>(it - gbk.begin());
    }
};

}  // namespace analysis
