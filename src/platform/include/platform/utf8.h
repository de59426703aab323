#pragma once

#include <string>
#include <string_view>

namespace platform {

// Appends one code point to a UTF-8 string; surrogates and values past U+10FFFF become U+FFFD.
inline void append_utf8(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A text of code points as UTF-8.
inline std::string utf8_of(std::u32string_view text)
{
    std::string out;
    for (const char32_t c : text) append_utf8(out, c);
    return out;
}

// Reads one code point at s[i] and advances i. An invalid sequence consumes one byte, yields U+FFFD and
// clears *ok when given, so no input is ever lost or rejected.
inline char32_t next_code_point(std::string_view s, std::size_t& i, bool* ok = nullptr)
{
    constexpr char32_t replacement = 0xFFFD;
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    }
    bool good = len > 0 && s.size() - i >= len;
    for (std::size_t k = 1; good && k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        good = (b & 0xC0) == 0x80;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (!good || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        if (ok) *ok = false;
        return replacement;
    }
    i += len;
    return cp;
}

// True when the bytes are well-formed UTF-8.
inline bool is_valid_utf8(std::string_view bytes)
{
    bool ok = true;
    for (std::size_t i = 0; i < bytes.size() && ok;) next_code_point(bytes, i, &ok);
    return ok;
}

// How many characters a text holds, counted as next_code_point reads them (an invalid byte is one).
inline std::size_t char_count(std::string_view utf8)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size(); ++n) next_code_point(utf8, i);
    return n;
}

// The byte offset at which character k of a text starts, counted the same way; the text's size when k is
// past its end.
inline std::size_t byte_of_char(std::string_view utf8, std::size_t k)
{
    std::size_t i = 0;
    for (; i < utf8.size() && k > 0; --k) next_code_point(utf8, i);
    return i;
}

}  // namespace platform
