#pragma once

#include "platform/utf8.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

// An ordered list of UTF-8 strings: paragraph texts or sentences.
using TextList = std::vector<std::string>;

// Decodes UTF-8 into code points; an invalid byte becomes U+FFFD so no input is ever lost or rejected.
std::u32string to_u32(std::string_view utf8);

// Encodes code points as UTF-8 (surrogates and values past U+10FFFF become U+FFFD).
std::string to_utf8(std::u32string_view text);

// Appends one code point to a UTF-8 string (surrogates and values past U+10FFFF become U+FFFD).
using platform::append_utf8;

// Number of code points in a UTF-8 string (each invalid byte counts as one).
using platform::char_count;

// True when the text has more than n code points; stops counting as soon as it knows.
bool longer_than(std::string_view utf8, std::size_t n);

// The first n code points of a UTF-8 string.
std::string first_chars(std::string_view utf8, std::size_t n);

// True for the white-space characters that trimming removes (U+200B and U+FEFF are not among them).
bool is_trim_space(char32_t cp);

// The string without leading and trailing white space.
std::string trim(std::string_view utf8);
// The same as a view into utf8.
std::string_view trimmed(std::string_view utf8);
// The string without leading white space, as a view into utf8.
std::string_view trim_start(std::string_view utf8);

// True when the bytes are well-formed UTF-8.
using platform::is_valid_utf8;

}  // namespace analysis
