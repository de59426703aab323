// The punctuation rules (rule_finders.h): half-width marks in Chinese text, ellipses, dashes, marks doubled,
// missing their partner or where a clause says none belongs, nested titles and quotations, ordinals, a space
// between Chinese characters.
#include "rule_finders.h"

#include <algorithm>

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
    // Asked of every character: most are far from the dashes' code points.
    const auto dashlike = [](char32_t x) {
        return x == '-' || x == U'－' || (x >= U'‒' && x <= U'─' && one_of(U"—―–‒−─", x));
    };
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

// Suggestion: a paragraph opening with 1、 → 1.
void find_list_numbers(Paragraph& p)
{
    const std::size_t first = p.first_visible();
    const std::size_t e = p.run_end(first, is_ascii_digit);
    if (e > first && e - first <= 2 && p.at(e) == U'、') p.fix(e, e + 1, ".", "punct.list-number");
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

// The full-width form of a half-width mark.
char32_t full_width(char32_t c)
{
    switch (c) {
    case ',': return U'，';
    case ';': return U'；';
    case ':': return U'：';
    case '?': return U'？';
    case '!': return U'！';
    case '(': return U'（';
    case ')': return U'）';
    case '.': return U'。';
    default: return c;
    }
}

// Whether a book title (《…》) is open at each position: inside one, spaces and marks belong to the title.
std::vector<bool> inside_titles(std::u32string_view c)
{
    std::vector<bool> inside(c.size(), false);
    int depth = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (c[i] == U'《') ++depth;
        inside[i] = depth > 0;
        if (c[i] == U'》' && depth > 0) --depth;
    }
    return inside;
}

// Half-width , ; : ? ! between Chinese characters (spaces typed after the mark go with it), and half-width
// parentheses around mostly Chinese text that stand next to Chinese text.
void find_half_width_marks(Paragraph& p, const std::vector<bool>& in_title)
{
    const std::u32string_view c = p.c;
    const std::size_t n = p.size();
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t m = c[i];
        if (m == ',' || m == ';' || m == ':' || m == '?' || m == '!') {
            // After a Chinese character or a closing mark (）,更应); before Chinese text, an ideographic space
            // (决定:　　), a digit after a Chinese character (工作:2017年; 10:30 and 1:500 start with a digit) or
            // the paragraph's end.
            if (i == 0 || in_title[i]) continue;
            const bool after_han = is_han(c[i - 1]);
            if (!after_han && !one_of(U"）”’》】〕」』", c[i - 1])) continue;
            if (m == ':' && i + 2 < n && c[i + 1] == '/' && c[i + 2] == '/') continue;  // an address: http://
            std::size_t k = i + 1;
            while (k < n && c[k] == ' ') ++k;
            const bool chinese_after = k < n && (is_han(c[k]) || c[k] == 0x3000 ||
                                                  one_of(U"“‘（《【〔「『", c[k]));
            const bool digit_after = after_han && k == i + 1 && k < n && is_ascii_digit(c[k]);
            const bool at_end = after_han && k == n;
            if (chinese_after || digit_after || at_end)
                p.fix(i, at_end ? i + 1 : k, platform::utf8_of(std::u32string(1, full_width(m))), "punct.half-width");
        } else if (m == '(') {
            open.push_back(i);
        } else if (m == ')' && !open.empty()) {
            const std::size_t o = open.back();
            open.pop_back();
            // Half-width parentheses around mostly Latin text (型号(PCB Layout)) are common usage.
            const auto inside = std::u32string_view(c).substr(o + 1, i - o - 1);
            const auto han = std::count_if(inside.begin(), inside.end(), is_han);
            const auto latin = std::count_if(inside.begin(), inside.end(), is_ascii_letter);
            const bool chinese_inside = han > 0 && han * 2 >= latin;
            const bool chinese_beside = (o > 0 && is_han(c[o - 1])) || (i + 1 < n && is_han(c[i + 1]));
            if (chinese_inside && chinese_beside) {
                p.fix(o, o + 1, "（", "punct.half-width");
                p.fix(i, i + 1, "）", "punct.half-width");
            }
        }
    }
}

// A half-width full stop closing Chinese text: after a Chinese character (not a numeral, which makes a list
// label such as 一.), before the paragraph's end, a Chinese character or a "。"; never part of an ellipsis.
void find_half_width_stops(Paragraph& p, const std::vector<bool>& in_title)
{
    const std::u32string_view c = p.c;
    const std::size_t n = p.size();
    for (std::size_t i = 1; i < n; ++i) {
        if (c[i] != '.' || !is_han(c[i - 1]) || is_label_numeral(c[i - 1]) || in_title[i]) continue;
        std::size_t k = i + 1;
        while (k < n && is_white(c[k])) ++k;
        if (k == n) {
            p.fix(i, i + 1, "。", "punct.half-width-stop");
            p.out.back().ends_sentence = true;
        } else if (k == i + 1 && c[k] == U'。') {
            p.fix(i, i + 2, "。", "punct.half-width-stop");
        } else if (k == i + 1 && is_han(c[k])) {
            p.fix(i, i + 1, "。", "punct.half-width-stop");
        }
    }
}

// The same mark typed twice or more in a row: ，， 。。 、、 ；； ：： (an ellipsis …… and a dash —— are
// doubled by rule and are other characters).
void find_doubled_marks(Paragraph& p)
{
    const std::u32string_view c = p.c;
    for (std::size_t i = 0; i + 1 < p.size();) {
        const char32_t m = c[i];
        const bool doubled_mark =
            (m == U'，' || m == U'。' || m == U'、' || m == U'；' || m == U'：') && c[i + 1] == m;
        if (!doubled_mark) {
            ++i;
            continue;
        }
        std::size_t j = i + 2;
        while (j < p.size() && c[j] == m) ++j;
        p.fix(i, j, platform::utf8_of(std::u32string(1, m)), "punct.doubled");
        i = j;
    }
}

// A numbering label: 第 + numerals or digits + a unit (第一章, 第1部分), or Chinese numerals alone (一).
bool is_numbering_label(std::u32string_view label)
{
    if (!label.empty() && label.size() <= 3 && std::all_of(label.begin(), label.end(), is_label_numeral)) return true;
    if (label.size() < 3 || label.front() != U'第') return false;
    std::size_t k = 1;
    while (k < label.size() && (is_label_numeral(label[k]) || is_ascii_digit(label[k]))) ++k;
    if (k == 1) return false;
    const std::u32string_view unit = label.substr(k);
    for (const std::u32string_view u : {U"章", U"节", U"条", U"款", U"项", U"篇", U"部分", U"编", U"卷", U"册", U"讲",
                                        U"课", U"回", U"幕", U"单元", U"阶段"})
        if (unit == u) return true;
    return false;
}

// A single space typed between two Chinese characters in running text (a paragraph with sentence punctuation,
// not a form line such as 地址：北京市 海淀区).
// Not flagged: spaces in a book title (《核电厂定期安全评价 第1部分》); the space before or after a numbering
// label (第一章 总则, 核电厂定期安全评价 第1部分：); a two-character label spaced out to line up (姓 名：);
// two or more spaces, which lay out a form (年   月   日) rather than slip in; the space closing a news
// dateline (新华社北京12月15日电 国务院…, 本报讯 记者…).
void find_spaces(Paragraph& p, const std::vector<bool>& in_title)
{
    const std::u32string_view c = p.c;
    const std::size_t n = p.size();
    const bool running_text = std::any_of(c.begin(), c.end(), [](char32_t m) {
        return one_of(U"，。；！？", m);
    });
    if (!running_text) return;
    const auto word_before = [&](std::size_t space) {  // the Chinese characters up to the space
        std::size_t k = space;
        while (k > 0 && is_han(c[k - 1])) --k;
        return std::u32string_view(c.data() + k, space - k);
    };
    const auto word_after = [&](std::size_t space) {
        std::size_t k = space + 1;
        while (k < n && (is_han(c[k]) || is_ascii_digit(c[k]))) ++k;
        return std::u32string_view(c.data() + space + 1, k - space - 1);
    };
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (c[i] != ' ' || !is_han(c[i - 1]) || !is_han(c[i + 1]) || in_title[i]) continue;
        const std::u32string_view before = word_before(i);
        const std::u32string_view after = word_after(i);
        if (is_numbering_label(before) || is_numbering_label(after)) continue;
        const bool spaced_label = before.size() == 1 && (i < 2 || !is_han(c[i - 2])) && i + 2 < n &&
                                  (c[i + 2] == U'：' || c[i + 2] == ':');
        if (spaced_label) continue;
        // A dateline, before the paragraph's first sentence mark: 电 or 讯 after a month and a day, or a short
        // source alone (本报讯).
        const bool dateline = (c[i - 1] == U'电' || c[i - 1] == U'讯') &&
                              ((i >= 4 && c[i - 2] == U'日' && c.substr(0, i).find(U'月') != std::u32string_view::npos) ||
                               i <= 4) &&
                              std::none_of(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(i),
                                           [](char32_t m) { return one_of(U"，。；！？", m); });
        if (dateline) continue;
        p.fix(i, i + 1, "", "punct.space");
    }
}

enum class Pair { none, double_quote, single_quote, paren, title, lenticular };

Pair opener_kind(char32_t c)
{
    switch (c) {
    case U'“': return Pair::double_quote;
    case U'‘': return Pair::single_quote;
    case U'（': return Pair::paren;
    case U'《': return Pair::title;
    case U'【': return Pair::lenticular;
    default: return Pair::none;
    }
}

Pair closer_kind(char32_t c)
{
    switch (c) {
    case U'”': return Pair::double_quote;
    case U'’': return Pair::single_quote;
    case U'）': return Pair::paren;
    case U'》': return Pair::title;
    case U'】': return Pair::lenticular;
    default: return Pair::none;
    }
}

// Quotation marks, brackets and book-title marks without a partner in their paragraph, pointed out where they
// stand. Judged on the whole paragraph: a quotation that spans sentences is paired. Not flagged: an opening
// quotation mark that starts the paragraph (a quotation running over several paragraphs opens each of them
// and closes only the last), a closing parenthesis after a list label (1） a） 三）), and ’ as an apostrophe.
void find_unpaired(Paragraph& p)
{
    const std::u32string_view c = p.c;
    const std::size_t n = p.size();
    const std::size_t first = p.first_visible();
    const auto pointed_out = [&](std::size_t i, std::string_view rule = "punct.unpaired") { p.point_out(i, i + 1, rule); };
    const auto after_list_label = [&](std::size_t close) {
        std::size_t k = close;
        while (k > 0 && close - k < 3 && (is_ascii_alnum(c[k - 1]) || is_label_numeral(c[k - 1]))) --k;
        if (k == close) return false;
        if (k == 0) return true;
        const char32_t before = c[k - 1];
        return is_white(before) || one_of(U"：；，、。:;,", before);
    };
    struct Open {
        Pair kind;
        std::size_t at;
    };
    std::vector<Open> open;
    for (std::size_t i = 0; i < n; ++i) {
        if (const Pair k = opener_kind(c[i]); k != Pair::none) {
            open.push_back({k, i});
            continue;
        }
        const Pair k = closer_kind(c[i]);
        if (k == Pair::none) continue;
        if (k == Pair::single_quote && i > 0 && i + 1 < n && is_ascii_letter(c[i - 1]) && is_ascii_letter(c[i + 1]))
            continue;  // an apostrophe: it’s
        const auto partner = std::find_if(open.rbegin(), open.rend(), [k](const Open& o) { return o.kind == k; });
        if (partner == open.rend()) {
            if (!(k == Pair::paren && after_list_label(i))) pointed_out(i);
            continue;
        }
        // Marks opened inside the pair and never closed are left without a partner.
        for (auto it = open.rbegin(); it != partner; ++it) pointed_out(it->at);
        open.erase(std::prev(partner.base()), open.end());
    }
    for (const Open& o : open) {
        if (o.kind == Pair::double_quote && o.at == first) continue;
        // A quotation may run on into the next paragraphs; an unclosed opening quote is only a suggestion.
        const bool quote = o.kind == Pair::double_quote || o.kind == Pair::single_quote;
        pointed_out(o.at, quote ? "punct.unpaired-open" : "punct.unpaired");
    }
}

// An entry of a reference list: it opens with a number in brackets ([1]) or names its kind of document in
// brackets ([M], [J], [EB/OL] …).
bool is_reference_entry(const Paragraph& p)
{
    const std::u32string_view c = p.c;
    const std::u32string_view text = c.substr(p.first_visible());
    if (text.size() > 2 && (text[0] == '[' || text[0] == U'［')) {
        std::size_t k = 1;
        while (k < text.size() && is_ascii_digit(text[k])) ++k;
        if (k > 1 && k < text.size() && (text[k] == ']' || text[k] == U'］')) return true;
    }
    // Asked of every paragraph: one pass, the kinds tried only where a bracket or slash opens one.
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (c[i] != '[' && c[i] != '/') continue;
        const std::u32string_view rest = c.substr(i);
        for (const std::u32string_view kind : {U"[M]", U"[J]", U"[C]", U"[N]", U"[D]", U"[R]", U"[S]", U"[P]", U"[G]",
                                               U"[Z]", U"[A]", U"[DB]", U"[CP]", U"[EB]", U"[DS]", U"/OL]"})
            if (rest.starts_with(kind)) return true;
    }
    return false;
}

}  // namespace

void find_punctuation(Paragraph& p, const LocalCheckerOptions& options)
{
    std::size_t han = 0, latin = 0;
    bool has_marks = false;  // a mark the finders of marks typed wrong look for, or any ASCII
    for (const char32_t c : p.c) {
        if (is_han(c))
            ++han;
        else if (is_ascii_letter(c))
            ++latin;
        else if (c < 0x80 || opener_kind(c) != Pair::none || closer_kind(c) != Pair::none || c == U'，' ||
                 c == U'。' || c == U'、' || c == U'；' || c == U'：')
            has_marks = true;
    }
    if (han == 0) return;
    // Marks are paired only in mostly Chinese text: German opens a quotation with „ and closes it with “.
    const bool mostly_chinese = han * 2 >= latin;
    // The standards' rules come before the marks typed wrong: their "。。。" is an ellipsis, not a doubled stop.
    find_ellipses(p);
    find_comma_before_etc(p);
    find_comma_between_titles(p);
    if (mostly_chinese) {
        find_nesting(p, U'《', U'》', U'〈', U'〉', "punct.nested-title");
        find_nesting(p, U'“', U'”', U'‘', U'’', "punct.nested-quote");
    }
    find_ordinals(p);
    find_dashes(p);
    if (options.suggestions) {
        find_list_numbers(p);
        find_colon_after_basis(p);
    }
    if (options.official_profile) find_document_numbers(p);
    if (!has_marks) return;
    const std::vector<bool> in_title = inside_titles(p.c);
    // A reference list entry writes its Chinese with the half-width marks of its own standard:
    // 陈登原. 国史旧闻: 第1卷[M]. 北京: 中华书局, 2000: 29.
    if (!is_reference_entry(p)) {
        find_half_width_marks(p, in_title);
        find_half_width_stops(p, in_title);
    }
    find_doubled_marks(p);
    find_spaces(p, in_title);
    if (mostly_chinese) find_unpaired(p);
}

}  // namespace checker
