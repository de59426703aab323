#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// GBK bytes of a UTF-8 text, with where each character starts.
struct GbkText {
    std::string bytes;
    std::vector<std::size_t> starts;  // byte offset of every character, then bytes.size()
    std::size_t substituted = 0;      // characters GBK cannot carry, each written as '?'
};

// Encodes UTF-8 as strict GBK (one byte for ASCII, two for the rest); characters GBK lacks, € among them,
// become '?' and are counted. Invalid UTF-8 counts as U+FFFD.
GbkText gbk_encode(std::string_view utf8);

// Decodes GBK bytes to UTF-8; nothing when the bytes are not valid GBK.
std::optional<std::string> gbk_decode(std::string_view gbk);

}  // namespace platform
