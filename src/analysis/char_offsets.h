#pragma once

#include "platform/gbk.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace analysis {

// A text's characters in both encodings: where each starts in its UTF-8 bytes and in its GBK bytes, which is
// what fragment offsets count.
struct CharOffsets {
    std::vector<std::size_t> utf8;  // every character's start, then the UTF-8 size
    std::vector<std::size_t> gbk;   // every character's start, then the GBK size

    explicit CharOffsets(std::string_view text) : gbk(platform::gbk_encode(text).starts)
    {
        utf8.reserve(gbk.size());
        for (std::size_t i = 0; i < text.size();) {
            utf8.push_back(i);
            platform::next_code_point(text, i);
        }
        utf8.push_back(text.size());
        if (utf8.size() == gbk.size()) return;
        // Invalid UTF-8: the encoder may have read a broken sequence as one character where the decoder reads
        // one per byte. Each character is then encoded on its own.
        gbk.assign(1, 0);
        for (std::size_t c = 0; c + 1 < utf8.size(); ++c)
            gbk.push_back(gbk.back() + platform::gbk_encode(text.substr(utf8[c], utf8[c + 1] - utf8[c])).bytes.size());
    }

    std::size_t chars() const { return utf8.size() - 1; }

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
