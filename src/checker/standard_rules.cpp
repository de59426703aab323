#include "standard_rules.h"

#include "checker/chars.h"
#include "platform/utf8.h"

#include <algorithm>
#include <array>

namespace checker {

namespace {

// Marks that close a Chinese stretch or open one: a half-width mark between them belongs to Chinese text.
bool closes_chinese(char32_t c)
{
    return one_of(U"）”’》】〕」』〉", c);
}

bool opens_chinese(char32_t c)
{
    return one_of(U"（“‘《【〔「『〈", c);
}

// The paragraph being judged and what has been found in it.
struct Paragraph {
    std::u32string_view c;
    std::vector<RuleFinding>& out;

    std::size_t size() const { return c.size(); }
    // The character at i, 0 past either end.
    char32_t at(std::size_t i) const { return i < c.size() ? c[i] : 0; }
    char32_t before(std::size_t i) const { return i > 0 && i <= c.size() ? c[i - 1] : 0; }
    // The end of the run of characters from i on that satisfy the test.
    template <typename Test>
    std::size_t run_end(std::size_t i, Test&& test) const
    {
        while (i < c.size() && test(c[i])) ++i;
        return i;
    }
    // The first character that is not white space.
    std::size_t first_visible() const { return run_end(0, is_white); }
    // Whether the stretch [b, e) stands beside a Chinese character or a mark only Chinese uses (not the curly
    // quotation marks, which English shares).
    bool chinese_beside(std::size_t b, std::size_t e) const
    {
        const auto chinese = [](char32_t x) { return is_han(x) || one_of(U"，。、；：？！（）《》【】〔〕「」『』", x); };
        return chinese(before(b)) || chinese(at(e));
    }

    void fix(std::size_t b, std::size_t e, std::string replacement, std::string_view rule)
    {
        out.push_back({b, e, std::move(replacement), true, rule});
    }
    void point_out(std::size_t b, std::size_t e, std::string_view rule)
    {
        out.push_back({b, e, platform::utf8_of(c.substr(b, e - b)), false, rule});
    }
};

// The words that may follow 等 closing a list: after them 等 cannot be the verb 等 (wait).
bool list_closing_word_at(const Paragraph& p, std::size_t i)
{
    for (const std::u32string_view w :
         {U"方面", U"领域", U"内容", U"问题", U"工作", U"情况", U"因素", U"措施", U"环节", U"形式", U"手段", U"方式", U"部门", U"单位", U"机构",
          U"行业", U"项目", U"地区", U"国家", U"城市", U"企业", U"人员", U"材料", U"资料", U"产品", U"多种",
          U"多个", U"多项", U"多家", U"多方面", U"相关", U"有关", U"一系列", U"各类", U"各种", U"各项"})
        if (p.c.substr(i, w.size()) == w) return true;
    return false;
}

// Where a list-closing 等 or 等等 starting at i ends, or 0 when 等 there is something else (等待, 等车).
std::size_t closing_etc_end(const Paragraph& p, std::size_t i)
{
    if (p.at(i) != U'等') return 0;
    if (p.at(i + 1) == U'等') return i + 2;  // 等等
    const char32_t next = p.at(i + 1);
    if (!is_han(next) || list_closing_word_at(p, i + 1)) return i + 1;
    return 0;
}

// Ellipses: "..." "。。。" "···" or a lone "…" in Chinese text → "……"; an ellipsis followed by a list-closing
// 等 or 等等 says the same twice: the ellipsis goes.
void find_ellipses(Paragraph& p)
{
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n;) {
        const char32_t m = p.c[i];
        const bool dotted = m == '.' || m == U'。' || m == U'·' || m == U'・' || m == U'･' || m == U'…';
        if (!dotted) {
            ++i;
            continue;
        }
        const std::size_t e = p.run_end(i, [m](char32_t x) { return x == m; });
        const std::size_t length = e - i;
        const std::size_t start = i;
        i = e;
        bool ellipsis = false;   // the run is meant as an ellipsis
        bool well_formed = false;  // and is written "……"
        if (m == U'…') {
            ellipsis = true;
            well_formed = length == 2;
            // A run of four or more stands for whole paragraphs left out, or leads a contents line to its page.
            if (length > 2) continue;
        } else if (m == '.') {
            // Three to six dots; more lead a contents line to its page number, as does a digit after them.
            ellipsis = length >= 3 && length <= 6 && !is_ascii_digit(p.at(e));
        } else {
            ellipsis = length >= 3;
        }
        if (!ellipsis || !p.chinese_beside(start, e)) continue;
        if (closing_etc_end(p, e) != 0) {
            p.fix(start, e, "", "punct.ellipsis-etc");
        } else if (!well_formed) {
            p.fix(start, e, "……", "punct.ellipsis");
        }
    }
}

// A 顿号 before a list-closing 等 or 等等 (医院、学校、等), not after a list label (三、等保测评).
void find_comma_before_etc(Paragraph& p)
{
    const std::size_t first = p.first_visible();
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        if (p.c[i] != U'、' || closing_etc_end(p, i + 1) == 0) continue;
        const std::size_t label = first;
        const std::size_t label_end = p.run_end(label, is_chinese_numeral);
        if (label_end == i && label_end > label) continue;
        p.fix(i, i + 1, "", "punct.comma-before-etc");
    }
}

// A 顿号 between titles or quotations standing side by side: 》、《 ”、“ ’、‘ 〉、〈.
void find_comma_between_titles(Paragraph& p)
{
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        if (p.c[i] != U'、') continue;
        const char32_t l = p.c[i - 1];
        const char32_t r = p.c[i + 1];
        if ((l == U'》' && r == U'《') || (l == U'”' && r == U'“') || (l == U'’' && r == U'‘') ||
            (l == U'〉' && r == U'〈'))
            p.fix(i, i + 1, "", "punct.comma-between-titles");
    }
}

// A title inside a title written with 《》 (→ 〈〉), a quotation inside a quotation with “” (→ ‘’). Judged only
// where every mark of the family has its partner: elsewhere the nesting cannot be told.
void find_nesting(Paragraph& p, char32_t outer_open, char32_t outer_close, char32_t inner_open, char32_t inner_close,
                  std::string_view rule)
{
    struct Open {
        char32_t mark;
        std::size_t at;
    };
    std::vector<Open> open;
    struct Pair {
        std::size_t open, close;
    };
    std::vector<Pair> wrong;
    bool any = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char32_t m = p.c[i];
        if (m == outer_open || m == inner_open) {
            open.push_back({m, i});
            any = true;
        } else if (m == outer_close || m == inner_close) {
            // ’ between Latin letters is an apostrophe.
            if (m == U'’' && is_ascii_letter(p.before(i)) && is_ascii_letter(p.at(i + 1))) continue;
            const char32_t partner = m == outer_close ? outer_open : inner_open;
            if (open.empty() || open.back().mark != partner) return;
            const Open o = open.back();
            open.pop_back();
            // A pair written like the one around it: both outer marks inside an outer pair.
            if (o.mark == outer_open && !open.empty() && open.back().mark == outer_open) wrong.push_back({o.at, i});
        }
    }
    if (!any || !open.empty()) return;
    for (const Pair& w : wrong) {
        p.fix(w.open, w.open + 1, platform::utf8_of(std::u32string(1, inner_open)), rule);
        p.fix(w.close, w.close + 1, platform::utf8_of(std::u32string(1, inner_close)), rule);
    }
}

// Ordinals: no mark after a bracketed ordinal (（一）、 → （一）); a paragraph opening with 一， or 一． → 一、.
void find_ordinals(Paragraph& p)
{
    const std::size_t first = p.first_visible();
    for (std::size_t i = 0; i + 3 < p.size(); ++i) {
        if (p.c[i] != U'（' && p.c[i] != '(') continue;
        const std::size_t e = p.run_end(i + 1, [](char32_t x) { return is_ascii_digit(x) || one_of(U"一二三四五六七八九十", x); });
        if (e == i + 1 || e - i - 1 > 3 || (p.at(e) != U'）' && p.at(e) != ')')) continue;
        const std::size_t mark = e + 1;
        const char32_t m = p.at(mark);
        const bool at_start = i == first;
        // 第（一）、（二）项 names two items: its 顿号 separates them.
        const bool lists = m == U'、' && !opens_chinese(p.at(mark + 1)) && p.at(mark + 1) != '(';
        const bool closes = (m == U'，' || m == U'．' || (m == '.' && !is_ascii_digit(p.at(mark + 1)))) && at_start;
        const bool listed_here = at_start || is_white(p.before(i)) || one_of(U"：:；;，。", p.before(i));
        if ((lists || closes) && listed_here) p.fix(mark, mark + 1, "", "punct.ordinal-bracketed");
    }
    const std::size_t e = p.run_end(first, [](char32_t x) { return one_of(U"一二三四五六七八九十", x); });
    if (e > first && e - first <= 3 && (p.at(e) == U'，' || p.at(e) == U'．') && is_han(p.at(e + 1)) &&
        !is_chinese_numeral(p.at(e + 1)))
        p.fix(e, e + 1, "、", "punct.ordinal-comma");
}

// A dash between Chinese words written as -- or －－, or with two different dash characters → ——.
void find_dashes(Paragraph& p)
{
    const auto dashlike = [](char32_t x) { return one_of(U"—―–‒−－-─", x); };
    for (std::size_t i = 1; i + 2 < p.size(); ++i) {
        if (!dashlike(p.c[i])) continue;
        const std::size_t e = p.run_end(i, dashlike);
        const std::size_t start = i;
        i = e;
        if (e - start != 2) continue;
        const char32_t a = p.c[start], b = p.c[start + 1];
        const bool wrong = a != b || a == '-' || a == U'－';
        const char32_t l = p.before(start), r = p.at(e);
        if (wrong && (is_han(l) || closes_chinese(l)) && (is_han(r) || opens_chinese(r)))
            p.fix(start, e, "——", "punct.dash");
    }
}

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
        if (!is_range_sign(p.c[i]) || !is_ascii_digit(p.c[i - 1]) || !is_ascii_digit(p.c[i + 1])) continue;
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

// Suggestion: a paragraph opening with 1、 → 1.
void find_list_numbers(Paragraph& p)
{
    const std::size_t first = p.first_visible();
    const std::size_t e = p.run_end(first, is_ascii_digit);
    if (e > first && e - first <= 2 && p.at(e) == U'、') p.fix(e, e + 1, ".", "punct.list-number");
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

// Suggestion: a colon after 根据（按照、依据、依照）……规定, which states a basis rather than announcing what follows.
void find_colon_after_basis(Paragraph& p)
{
    for (std::size_t i = 2; i < p.size(); ++i) {
        if (p.c[i] != U'：' || p.c.substr(i - 2, 2) != U"规定") continue;
        std::size_t b = i;
        while (b > 0 && !one_of(U"，。；！？：", p.c[b - 1])) --b;
        b = p.run_end(b, is_white);
        const std::u32string_view clause = p.c.substr(b, 2);
        if (clause == U"根据" || clause == U"按照" || clause == U"依据" || clause == U"依照") p.fix(i, i + 1, "，", "punct.colon-after-basis");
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

// Official profile: the year of a document number in [2026] or 【2026】 → 〔2026〕 (国发〔2026〕3号).
void find_document_numbers(Paragraph& p)
{
    for (std::size_t i = 1; i + 6 < p.size(); ++i) {
        const char32_t o = p.c[i];
        char32_t close = 0;
        switch (o) {
        case '[': close = ']'; break;
        case U'［': close = U'］'; break;
        case U'【': close = U'】'; break;
        case '(': close = ')'; break;
        case U'（': close = U'）'; break;
        default: continue;
        }
        if (!is_han(p.c[i - 1]) || !std::all_of(p.c.begin() + i + 1, p.c.begin() + i + 5, is_ascii_digit) ||
            p.c[i + 5] != close)
            continue;
        const std::size_t e = p.run_end(i + 6, is_ascii_digit);
        if (e == i + 6 || p.at(e) != U'号') continue;
        p.fix(i, i + 6, "〔" + platform::utf8_of(p.c.substr(i + 1, 4)) + "〕", "official.doc-number");
    }
}

}  // namespace

void find_standard_rules(std::u32string_view text, const LocalCheckerOptions& options, std::vector<RuleFinding>& out)
{
    Paragraph p{text, out};
    std::size_t han = 0, latin = 0;
    for (const char32_t c : text) {
        if (is_han(c)) ++han;
        else if (is_ascii_letter(c)) ++latin;
    }
    if (han == 0) return;
    find_ellipses(p);
    find_comma_before_etc(p);
    find_comma_between_titles(p);
    // Marks are paired only in mostly Chinese text.
    if (han * 2 >= latin) {
        find_nesting(p, U'《', U'》', U'〈', U'〉', "punct.nested-title");
        find_nesting(p, U'“', U'”', U'‘', U'’', "punct.nested-quote");
    }
    find_ordinals(p);
    find_dashes(p);
    find_full_width_digits(p);
    find_bare_decimals(p);
    find_year_zeros(p);
    find_range_units(p);
    if (options.suggestions) {
        find_approximate_numbers(p);
        find_list_numbers(p);
        find_range_hyphens(p);
        find_mixed_numbers(p);
        find_short_years(p);
        find_colon_after_basis(p);
    }
    if (options.official_profile) {
        find_padded_dates(p);
        find_document_numbers(p);
    }
}

}  // namespace checker
