#include "analysis/text.h"

namespace analysis {

using platform::next_code_point;

std::u32string to_u32(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) out += next_code_point(utf8, i);
    return out;
}

std::string to_utf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size() * 3);
    for (char32_t cp : text) append_utf8(out, cp);
    return out;
}

std::string first_chars(std::string_view utf8, std::size_t n)
{
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < utf8.size(); ++k) next_code_point(utf8, i);
    return std::string(utf8.substr(0, i));
}

bool is_trim_space(char32_t cp)
{
    return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

std::string_view trim_start(std::string_view utf8)
{
    // The white space characters all start with one of a few bytes; most text starts with none of them.
    if (!utf8.empty()) {
        const auto b = static_cast<unsigned char>(utf8[0]);
        const bool may_be_space =
            (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20) || b == 0xC2 || (b >= 0xE1 && b <= 0xE3);
        if (!may_be_space) return utf8;
    }
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        std::size_t next = begin;
        if (!is_trim_space(next_code_point(utf8, next))) break;
        begin = next;
    }
    return utf8.substr(begin);
}

std::string_view trimmed(std::string_view utf8)
{
    // Only the ends are decoded; valid text comes back byte-identical.
    utf8 = trim_start(utf8);
    std::size_t end = utf8.size();
    while (end > 0) {
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        std::size_t probe = start;
        const char32_t cp = next_code_point(utf8, probe);
        // A malformed tail decodes as one stray byte; it is not white space, so trimming stops there.
        if (probe != end || !is_trim_space(cp)) break;
        end = start;
    }
    return utf8.substr(0, end);
}

std::string trim(std::string_view utf8)
{
    return std::string(trimmed(utf8));
}

bool longer_than(std::string_view utf8, std::size_t n)
{
    // A character takes one to four bytes (a stray byte counts as one character), so the size alone
    // settles most cases without decoding anything.
    if (utf8.size() <= n) return false;
    if ((utf8.size() - 1) / 4 >= n) return true;
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        next_code_point(utf8, i);
        if (++count > n) return true;
    }
    return false;
}

}  // namespace analysis
