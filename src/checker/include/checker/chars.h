#pragma once

// The classes of characters the checker's finders tell apart, each under a name that says what it takes in.

#include <string_view>

namespace checker {

// Whether c is one of the set; never the 0 that a finder reads past either end of a text.
constexpr bool one_of(std::u32string_view set, char32_t c)
{
    return c != 0 && set.find(c) != std::u32string_view::npos;
}

// A Han character: the CJK unified ideographs (the basic block and extensions A to G), the compatibility
// ideographs, and 〇, which writes zero among the Chinese numerals.
constexpr bool is_han(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3134F) || c == U'〇';
}

// The digits written with Chinese characters: 〇一二…九 and 零.
constexpr std::u32string_view chinese_digits = U"〇一二三四五六七八九零";

// Every character of a number written in Chinese: the digits, 两, and the units up to 亿.
constexpr bool is_chinese_numeral(char32_t c)
{
    return one_of(U"〇一二三四五六七八九十百千万亿零两", c);
}

// The Chinese numerals a label numbers items, chapters or list entries with (一. 第三章 十二） 一百.): every
// numeral but 万 and 亿, which count amounts and never number anything. A full stop, a space or a closing
// parenthesis after them belongs to the label; after 万 or 亿 it belongs to the sentence (人口达14亿.).
constexpr bool is_label_numeral(char32_t c)
{
    return c != U'万' && c != U'亿' && is_chinese_numeral(c);
}

// 0–9 only.
constexpr bool is_ascii_digit(char32_t c)
{
    return c >= '0' && c <= '9';
}

// a–z and A–Z only.
constexpr bool is_ascii_letter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A letter or a digit of ASCII.
constexpr bool is_ascii_alnum(char32_t c)
{
    return is_ascii_digit(c) || is_ascii_letter(c);
}

// A Latin letter or a digit in either width: ASCII or its full-width form (ａ Ａ ０).
constexpr bool is_alnum_any_width(char32_t c)
{
    return is_ascii_alnum(c) || (c >= U'０' && c <= U'９') || (c >= U'Ａ' && c <= U'Ｚ') || (c >= U'ａ' && c <= U'ｚ');
}

// White space within a paragraph: space, tab, line break, the ideographic space and the no-break space.
constexpr bool is_white(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == U'\u3000' || c == U'\u00A0';
}

// The dots written between the parts of a foreign name (迈克尔·德怀尔, 约・哈因斯): the middle dot, and the forms
// input methods and converters type for it (katakana, hyphenation point, half-width katakana).
constexpr bool is_middle_dot(char32_t c)
{
    return one_of(U"·・‧･", c);
}

// Japanese kana: hiragana, katakana with its phonetic extensions, and half-width katakana; not the katakana middle
// dot, which Chinese text writes too.
constexpr bool is_kana(char32_t c)
{
    return ((c >= 0x3040 && c <= 0x30FF) && !is_middle_dot(c)) || (c >= 0x31F0 && c <= 0x31FF) ||
           (c >= 0xFF66 && c <= 0xFF9D);
}

}  // namespace checker
