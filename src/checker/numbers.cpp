// The rules for numbers (rule_finders.h): digits in the wrong width, a bare decimal, zero in a year written in
// Chinese, a range that drops its unit; among the suggestions, approximate numbers, hyphens in ranges, digits mixed
// with 百 and 千, years in two digits; in the official-document profile, dates padded with zeros.
#include "rule_finders.h"

#include <algorithm>

namespace checker {

namespace {

// Full-width digits beside a Chinese character (２０２６年, 第１章, 总投资３．５亿元) → half-width; not in a
// full-width code with letters or a number standing alone (Japanese text writes its telephone numbers so).
void find_full_width_digits(Paragraph& p)
{
    const auto wide_digit = [](char32_t x) { return x >= U'０' && x <= U'９'; };
    const auto wide_letter = [](char32_t x) { return (x >= U'Ａ' && x <= U'Ｚ') || (x >= U'ａ' && x <= U'ｚ'); };
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (!wide_digit(p.c[i])) continue;
        std::size_t e = i;
        while (e < p.size() && (wide_digit(p.c[e]) || (p.c[e] == U'．' && wide_digit(p.at(e + 1)) && e > i))) ++e;
        const std::size_t start = i;
        i = e;
        if (wide_letter(p.before(start)) || wide_letter(p.at(e))) continue;
        if (!is_han(p.before(start)) && !is_han(p.at(e))) continue;
        std::string half;
        for (std::size_t k = start; k < e; ++k)
            half += p.c[k] == U'．' ? '.' : static_cast<char>('0' + (p.c[k] - U'０'));
        p.fix(start, e, half, "num.full-width");
    }
}

// A bare decimal (.46 → 0.46) after a word that leads to a number (为 约 达 …). Elsewhere a dot after Chinese text
// is a half-width full stop before the next sentence's number (防线.80磅以下, 完成.5月).
void find_bare_decimals(Paragraph& p)
{
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        if (p.c[i] != '.' || !is_ascii_digit(p.c[i + 1])) continue;
        const char32_t l = p.c[i - 1];
        if (!one_of(U"为约达是至到了和或及与占率值比仅=＝（，、：；", l)) continue;
        const std::size_t e = p.run_end(i + 1, is_ascii_digit);
        const char32_t r = p.at(e);
        if (r == '.' || (r >= 'A' && r <= 'Z') || one_of(U"年月日号时点章节条款项、", r)) continue;
        p.fix(i, e, "0" + platform::utf8_of(p.c.substr(i, e - i)), "num.decimal");
    }
}

// A year written in Chinese digits with 零 (or a letter O, or a full-width zero) for zero: 二零二六年 → 二〇二六年.
void find_year_zeros(Paragraph& p)
{
    const auto digit_like = [](char32_t x) { return one_of(chinese_digits, x) || one_of(U"Oo０Ｏ", x); };
    for (std::size_t i = 4; i < p.size(); ++i) {
        if (p.c[i] != U'年') continue;
        const std::size_t b = i - 4;
        bool year = true, wrong = false;
        for (std::size_t k = b; k < i; ++k) {
            year = year && digit_like(p.c[k]);
            wrong = wrong || (p.c[k] != U'〇' && !one_of(U"一二三四五六七八九", p.c[k]));
        }
        // A Chinese digit among them, and nothing of a longer number before them.
        const bool chinese = std::any_of(p.c.begin() + b, p.c.begin() + i, [](char32_t x) { return one_of(U"一二三四五六七八九", x); });
        if (!year || !wrong || !chinese || is_chinese_numeral(p.before(b)) || digit_like(p.before(b))) continue;
        std::u32string fixed(p.c.substr(b, 4));
        for (char32_t& x : fixed)
            if (!one_of(U"一二三四五六七八九", x)) x = U'〇';
        p.fix(b, i, platform::utf8_of(fixed), "num.year-zero");
    }
}

bool is_range_sign(char32_t c)
{
    return one_of(U"～~〜—–-－", c);
}

// The start of the number (digits, a decimal point) that ends at e, or e when there is none; a number that is
// part of something longer (a code, a standard's number, a date) has none.
std::size_t number_start(const Paragraph& p, std::size_t e)
{
    std::size_t b = e;
    while (b > 0 && (is_ascii_digit(p.c[b - 1]) || (p.c[b - 1] == '.' && b - 1 > 0 && is_ascii_digit(p.c[b - 2])))) --b;
    if (b == e || !is_ascii_digit(p.c[b])) return e;
    const char32_t l = p.before(b);
    if (is_ascii_letter(l) || is_range_sign(l) || one_of(U"./:：", l)) return e;
    return b;
}

std::size_t number_end(const Paragraph& p, std::size_t b)
{
    std::size_t e = p.run_end(b, is_ascii_digit);
    if (e > b && p.at(e) == '.' && is_ascii_digit(p.at(e + 1))) e = p.run_end(e + 1, is_ascii_digit);
    return e;
}

// A range whose first number lacks the 万, 亿 or % of the second: 9～16亿 → 9亿～16亿, 15～30% → 15%～30%.
void find_range_units(Paragraph& p)
{
    for (std::size_t i = 1; i + 2 < p.size(); ++i) {
        if (!is_ascii_digit(p.c[i - 1]) || !is_ascii_digit(p.c[i + 1]) || !is_range_sign(p.c[i])) continue;
        if (p.c[i] == U'—' && (p.before(i) == U'—' || p.at(i + 1) == U'—')) continue;
        const std::size_t b = number_start(p, i);
        if (b == i) continue;
        const std::size_t e = number_end(p, i + 1);
        std::size_t u = e;
        if (p.at(u) == U'万' && p.at(u + 1) == U'亿') u += 2;
        else if (one_of(U"万亿%％‰", p.at(u))) u += 1;
        if (u == e || p.at(u) == '-' || is_range_sign(p.at(e))) continue;
        const std::u32string_view unit = p.c.substr(e, u - e);
        std::u32string fixed(p.c.substr(b, i - b));
        fixed += unit;
        fixed += p.c.substr(i, u - i);
        p.fix(b, u, platform::utf8_of(fixed), "num.range-unit");
    }
}

// Suggestion: two neighbouring numerals joined by a 顿号 for an approximate number (三、五天 → 三五天); not an
// abbreviation of two ordinals (二、三产业, 一、二年级), which only a measure word after them rules out.
void find_approximate_numbers(Paragraph& p)
{
    constexpr std::u32string_view order = U"一二三四五六七八九";
    for (std::size_t i = 2; i + 2 < p.size(); ++i) {
        if (p.c[i] != U'、') continue;
        const auto a = order.find(p.c[i - 1]);
        const auto b = order.find(p.c[i + 1]);
        if (a == std::u32string_view::npos || b == std::u32string_view::npos) continue;
        if (!(b == a + 1 || (a == 2 && b == 4))) continue;
        if (!is_han(p.c[i - 2]) || is_chinese_numeral(p.c[i - 2])) continue;  // a list label, or 十三、十四
        const char32_t unit = p.at(i + 2);
        const bool measure = one_of(U"天个人岁米斤倍遍只家台辆元块种句步口杯碗名位本件成十百千万亿棵周", unit) ||
                             (unit == U'年' && p.at(i + 3) != U'级') || p.c.substr(i + 2, 2) == U"小时" ||
                             p.c.substr(i + 2, 2) == U"公里" || p.c.substr(i + 2, 2) == U"公斤" ||
                             p.c.substr(i + 2, 2) == U"分钟";
        if (measure) p.fix(i, i + 1, "", "num.approximate");
    }
}

// Suggestion: a range of numbers with a hyphen before a unit (25-30克 → 25～30克).
void find_range_hyphens(Paragraph& p)
{
    for (std::size_t i = 1; i + 2 < p.size(); ++i) {
        if ((p.c[i] != '-' && p.c[i] != U'－') || !is_ascii_digit(p.c[i - 1]) || !is_ascii_digit(p.c[i + 1])) continue;
        const std::size_t b = number_start(p, i);
        if (b == i || i - b > 6) continue;
        const std::size_t e = number_end(p, i + 1);
        if (e - i - 1 > 6 || !is_han(p.at(e)) || one_of(U"月日号", p.at(e))) continue;
        p.fix(i, i + 1, "～", "num.range-hyphen");
    }
}

// The digits of a decimal number multiplied by 10^k: ("3.5", 3) → "3500".
std::string shifted(std::u32string_view number, std::size_t k)
{
    std::string whole, fraction;
    const auto dot = number.find('.');
    for (const char32_t c : number.substr(0, dot)) whole += static_cast<char>(c);
    if (dot != std::u32string_view::npos)
        for (const char32_t c : number.substr(dot + 1)) fraction += static_cast<char>(c);
    fraction.resize(std::max(fraction.size(), k), '0');
    whole += fraction.substr(0, k);
    fraction.erase(0, k);
    const auto nonzero = whole.find_first_not_of('0');
    whole = nonzero == std::string::npos ? "0" : whole.substr(nonzero);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? whole : whole + "." + fraction;
}

// Suggestion: Arabic digits with 百 or 千 (4千 → 4000, 3百万 → 300万); units with the prefix 千 (千克) are right.
void find_mixed_numbers(Paragraph& p)
{
    for (std::size_t i = 1; i < p.size(); ++i) {
        const char32_t m = p.c[i];
        if ((m != U'百' && m != U'千') || !is_ascii_digit(p.c[i - 1])) continue;
        const std::u32string_view next = p.c.substr(i, 2);
        bool prefix = false;
        for (const std::u32string_view u : {U"千克", U"千米", U"千瓦", U"千焦", U"千帕", U"千伏", U"千赫", U"千卡", U"千兆",
                                            U"千字", U"百帕", U"百分"})
            prefix = prefix || next == u;
        const std::size_t b = number_start(p, i);
        if (prefix || b == i) continue;
        p.fix(b, i + 1, shifted(p.c.substr(b, i - b), m == U'千' ? 3 : 2), "num.mixed");
    }
}

// Suggestion: a year in two digits before a month (26年3月); which century is not certain, so only pointed out.
void find_short_years(Paragraph& p)
{
    for (std::size_t i = 2; i + 2 < p.size(); ++i) {
        if (p.c[i] != U'年' || !is_ascii_digit(p.c[i - 1]) || !is_ascii_digit(p.c[i - 2])) continue;
        if (is_ascii_digit(p.before(i - 2)) || is_ascii_letter(p.before(i - 2)) || p.before(i - 2) == '.') continue;
        const std::size_t e = p.run_end(i + 1, is_ascii_digit);
        if (e == i + 1 || e - i - 1 > 2 || p.at(e) != U'月') continue;
        p.point_out(i - 2, i + 1, "num.short-year");
    }
}

// Official profile: a date with months or days written with a leading zero (2026年01月05日 → 2026年1月5日).
void find_padded_dates(Paragraph& p)
{
    for (std::size_t i = 4; i + 2 < p.size(); ++i) {
        if (p.c[i] != U'年') continue;
        const std::size_t b = i - 4;
        if (!std::all_of(p.c.begin() + b, p.c.begin() + i, is_ascii_digit) || is_ascii_digit(p.before(b))) continue;
        const std::size_t month_end = p.run_end(i + 1, is_ascii_digit);
        if (month_end == i + 1 || month_end - i - 1 > 2 || p.at(month_end) != U'月') continue;
        std::size_t e = month_end + 1;
        std::u32string fixed(p.c.substr(b, 5));
        bool padded = false;
        const auto part = [&](std::size_t from, std::size_t to, char32_t unit) {
            if (to - from == 2 && p.c[from] == '0') {
                padded = true;
                ++from;
            }
            fixed += p.c.substr(from, to - from);
            fixed += unit;
        };
        part(i + 1, month_end, U'月');
        const std::size_t day_end = p.run_end(e, is_ascii_digit);
        if (day_end > e && day_end - e <= 2 && p.at(day_end) == U'日') {
            part(e, day_end, U'日');
            e = day_end + 1;
        }
        if (padded) p.fix(b, e, platform::utf8_of(fixed), "official.date");
    }
}

}  // namespace

void find_numbers(Paragraph& p, const LocalCheckerOptions& options)
{
    if (std::none_of(p.c.begin(), p.c.end(), is_han)) return;
    find_full_width_digits(p);
    find_bare_decimals(p);
    find_year_zeros(p);
    find_range_units(p);
    if (options.suggestions) {
        find_approximate_numbers(p);
        find_range_hyphens(p);
        find_mixed_numbers(p);
        find_short_years(p);
    }
    if (options.official_profile) find_padded_dates(p);
}

}  // namespace checker
