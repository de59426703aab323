#include "checker/paragraph_checker.h"

#include "standard_rules.h"
#include "typo_finder.h"

#include "checker/chars.h"
#include "checker/language_judge.h"
#include "checker/rules.h"
#include "checker/word_matcher.h"
#include "platform/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <mutex>

namespace checker {

class CheckerDictionary {
public:
    struct Entry {
        std::string right;
        bool valid = false;  // a stretch that is right as it stands: matched only to shield what it contains
        std::string_view rule;  // what a match of it is reported as
    };
    WordMatcher matcher;
    std::vector<Entry> entries;      // by the matcher's numbers
    std::array<bool, 256> starts{};  // the first bytes of the forms: no look-up at other positions
    std::shared_ptr<const TypoTables> typos = builtin_typo_tables();
};

std::shared_ptr<const CheckerDictionary> make_checker_dictionary(const CheckerWords& words,
                                                                 const std::vector<WordPair>& user_pairs)
{
    auto dictionary = std::make_shared<CheckerDictionary>();
    std::vector<std::string> forms;
    const auto add = [&](const std::string& form, CheckerDictionary::Entry entry) {
        forms.push_back(form);
        if (!form.empty()) dictionary->starts[static_cast<unsigned char>(form.front())] = true;
        dictionary->entries.push_back(std::move(entry));
    };
    const auto long_enough = [](const std::string& form) { return platform::char_count(form) > 1; };
    // A form given twice keeps its first entry: the user's pairs come first, then the stretches known to be
    // right, so that neither the built-in misspellings nor the slips can flag them.
    for (const auto& p : user_pairs)
        if (long_enough(p.wrong)) add(p.wrong, {p.right, false, "typo.user"});
    for (const auto& r : words.valid_reduplications) add(r, {{}, true, {}});
    for (const auto& p : words.misspellings)
        if (long_enough(p.wrong)) add(p.wrong, {p.right, false, "typo.list"});
    for (const auto& c : words.doubled_slips)
        if (platform::char_count(c) == 1) add(c + c, {c, false, "doubled"});
    dictionary->matcher = WordMatcher(forms);
    return dictionary;
}

namespace {

constexpr std::string_view full_stop = "\u3002";  // 。

// Words of the dictionary: the wrong forms leftmost-longest, each dropped when it lies within a stretch known
// to be right (的的 in 的的确确, 在在 in 现在在).
struct Stretch {
    std::size_t begin, end;
};

void find_words(std::string_view text, const DecodedText& d, const CheckerDictionary& dictionary,
                std::vector<Issue>& issues, std::vector<Stretch>& right)
{
    if (dictionary.matcher.empty()) return;
    const auto end_of = [&](std::size_t i, std::size_t bytes) {
        std::size_t j = i + 1;
        while (d.at[j] < d.at[i] + bytes) ++j;
        return j;
    };
    std::vector<Issue> wrong;
    std::size_t free_from = 0;  // wrong forms do not overlap: the next may start here
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (!dictionary.starts[static_cast<unsigned char>(text[d.at[i]])]) continue;
        std::size_t longest = 0;
        const CheckerDictionary::Entry* found = nullptr;
        dictionary.matcher.each_at(text, d.at[i], [&](std::size_t bytes, std::int32_t value) {
            const auto& entry = dictionary.entries[static_cast<std::size_t>(value)];
            if (entry.valid) {
                right.push_back({i, end_of(i, bytes)});
            } else if (i >= free_from) {
                longest = bytes;
                found = &entry;
            }
        });
        if (!found) continue;
        // A doubling is a slip only inside running text: not when the repetition opens a stretch of Chinese
        // (了了 as a name, 是是是，我知道).
        if (found->rule == "doubled") {
            std::size_t k = i;
            while (k > 0 && d.cps[k - 1] == d.cps[i]) --k;
            if (k == 0 || !is_han(d.cps[k - 1])) continue;
        }
        const std::size_t j = end_of(i, longest);
        wrong.push_back({i, j, found->right, true, false, found->rule});
        free_from = j;
    }
    for (auto& w : wrong) {
        const bool shielded =
            std::any_of(right.begin(), right.end(), [&](const Stretch& r) { return r.begin <= w.begin && w.end <= r.end; });
        if (!shielded) issues.push_back(std::move(w));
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
std::vector<bool> inside_titles(const DecodedText& d)
{
    std::vector<bool> inside(d.size(), false);
    int depth = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (d.cps[i] == U'《') ++depth;
        inside[i] = depth > 0;
        if (d.cps[i] == U'》' && depth > 0) --depth;
    }
    return inside;
}

// Half-width , ; : ? ! between Chinese characters (spaces typed after the mark go with it), and half-width
// parentheses around mostly Chinese text that stand next to Chinese text.
void find_half_width_marks(const DecodedText& d, const std::vector<bool>& in_title, std::vector<Issue>& issues)
{
    const auto& c = d.cps;
    const std::size_t n = d.size();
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
                issues.push_back({i, at_end ? i + 1 : k, platform::utf8_of(std::u32string(1, full_width(m)))});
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
                issues.push_back({o, o + 1, "（"});
                issues.push_back({i, i + 1, "）"});
            }
        }
    }
}

// A half-width full stop closing Chinese text: after a Chinese character (not a numeral, which makes a list
// label such as 一.), before the paragraph's end, a Chinese character or a "。"; never part of an ellipsis.
void find_half_width_stops(const DecodedText& d, const std::vector<bool>& in_title, std::vector<Issue>& issues)
{
    const auto& c = d.cps;
    const std::size_t n = d.size();
    for (std::size_t i = 1; i < n; ++i) {
        if (c[i] != '.' || !is_han(c[i - 1]) || is_label_numeral(c[i - 1]) || in_title[i]) continue;
        std::size_t k = i + 1;
        while (k < n && is_white(c[k])) ++k;
        if (k == n) {
            issues.push_back({i, i + 1, "。", true, true});
        } else if (k == i + 1 && c[k] == U'。') {
            issues.push_back({i, i + 2, "。"});
        } else if (k == i + 1 && is_han(c[k])) {
            issues.push_back({i, i + 1, "。"});
        }
    }
}

// The same mark typed twice or more in a row: ，， 。。 、、 ；； ：： (an ellipsis …… and a dash —— are
// doubled by rule and are other characters).
void find_doubled_marks(const DecodedText& d, std::vector<Issue>& issues)
{
    const auto& c = d.cps;
    for (std::size_t i = 0; i + 1 < d.size();) {
        const char32_t m = c[i];
        const bool doubled_mark =
            (m == U'，' || m == U'。' || m == U'、' || m == U'；' || m == U'：') && c[i + 1] == m;
        if (!doubled_mark) {
            ++i;
            continue;
        }
        std::size_t j = i + 2;
        while (j < d.size() && c[j] == m) ++j;
        issues.push_back({i, j, platform::utf8_of(std::u32string(1, m))});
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
// two or more spaces, which lay out a form (年   月   日) rather than slip in.
void find_spaces(const DecodedText& d, const std::vector<bool>& in_title, std::vector<Issue>& issues)
{
    const auto& c = d.cps;
    const std::size_t n = d.size();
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
        issues.push_back({i, i + 1, ""});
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
void find_unpaired(const DecodedText& d, std::vector<Issue>& issues)
{
    const auto& c = d.cps;
    const std::size_t n = d.size();
    std::size_t first = 0;
    while (first < n && is_white(c[first])) ++first;
    const auto pointed_out = [&](std::size_t i) {
        issues.push_back({i, i + 1, platform::utf8_of(std::u32string(1, c[i])), false});
    };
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
        pointed_out(o.at);
        // A quotation may run on into the next paragraphs; an unclosed opening quote is only a suggestion.
        if (o.kind == Pair::double_quote || o.kind == Pair::single_quote) issues.back().rule = "punct.unpaired-open";
    }
}

// An entry of a reference list: it opens with a number in brackets ([1]) or names its kind of document in
// brackets ([M], [J], [EB/OL] …).
bool is_reference_entry(const DecodedText& d)
{
    const std::u32string_view c(d.cps);
    std::size_t first = 0;
    while (first < c.size() && is_white(c[first])) ++first;
    const std::u32string_view text = c.substr(first);
    if (text.size() > 2 && (text[0] == '[' || text[0] == U'［')) {
        std::size_t k = 1;
        while (k < text.size() && is_ascii_digit(text[k])) ++k;
        if (k > 1 && k < text.size() && (text[k] == ']' || text[k] == U'］')) return true;
    }
    for (const std::u32string_view kind : {U"[M]", U"[J]", U"[C]", U"[N]", U"[D]", U"[R]", U"[S]", U"[P]", U"[G]",
                                           U"[Z]", U"[A]", U"[DB]", U"[CP]", U"[EB]", U"[DS]", U"/OL]"})
        if (c.find(kind) != std::u32string_view::npos) return true;
    return false;
}

// Everything found in a paragraph, ordered, overlaps resolved in favour of the earlier finding. Japanese text
// (any kana) is not judged: its kanji words and its spacing follow other rules. Marks are paired only in
// mostly Chinese text: German opens a quotation with „ and closes it with “.
std::vector<Issue> judge_paragraph(std::string_view text, const DecodedText& d, const CheckerDictionary& dictionary,
                                   const DocumentStretches* document, const LocalCheckerOptions& options,
                                   LanguageJudge* judge)
{
    std::vector<Issue> found;
    std::size_t han = 0, latin = 0;
    bool has_marks = false;  // text without punctuation or ASCII needs only the dictionary
    for (const char32_t c : d.cps) {
        if (is_kana(c)) return found;
        if (is_han(c))
            ++han;
        else if (is_ascii_letter(c))
            ++latin;
        else if (c < 0x80 || opener_kind(c) != Pair::none || closer_kind(c) != Pair::none || c == U'，' ||
                 c == U'。' || c == U'、' || c == U'；' || c == U'：')
            has_marks = true;
    }
    std::vector<Stretch> right;  // stretches known to be right as they stand: 的的确确
    find_words(text, d, dictionary, found, right);
    // A listed misspelling misleads the finder about its neighbours (掂记着 reads as 记者 until 惦记 is
    // restored): a suspected typo touching one is left out.
    const std::size_t listed = found.size();
    const auto beside_listed = [&](std::size_t at) {
        for (std::size_t k = 0; k < listed; ++k)
            if (at + 1 >= found[k].begin && at <= found[k].end) return true;
        return false;
    };
    const std::size_t judged_from = found.size();
    if (judge) {
        LanguageJudge::StretchCount count;
        if (document) count = [document](std::u32string_view stretch) { return document->count(stretch); };
        for (Slip& slip : judge->find(d.cps, count)) {
            bool touches = std::any_of(right.begin(), right.end(), [&](const Stretch& r) {
                return slip.begin < r.end && r.begin < slip.end;
            });
            for (std::size_t at = slip.begin; at < slip.end; ++at) touches = touches || beside_listed(at);
            if (!touches)
                found.push_back({slip.begin, slip.end, platform::utf8_of(slip.replacement), true, false,
                                 rule_of(slip.kind), std::move(slip.reason)});
        }
    }
    // The word-frequency judge: alone without the model; beside it, only its substitutions seen in real text and
    // its shape-alike characters, which add findings the model misses at the same precision (typo_eval
    // --with-old), where the model found nothing.
    const std::size_t judged_to = found.size();
    std::vector<bool> quoted;  // inside quotation marks: left alone, as the model's judge leaves it
    if (judge) {
        int depth = 0;
        for (const char32_t c : d.cps) {
            if (c == U'“' || c == U'「' || c == U'『' || c == U'‘') ++depth;
            quoted.push_back(depth > 0);
            if ((c == U'”' || c == U'」' || c == U'』' || c == U'’') && depth > 0) --depth;
        }
    }
    for (const TypoFinding& t : find_typos(d.cps, *dictionary.typos, TypoSettings{}, document)) {
        if (beside_listed(t.at) || (judge && quoted[t.at])) continue;
        if (judge && t.source == TypoFinding::Source::sound) continue;
        const bool overlaps = std::any_of(found.begin() + static_cast<std::ptrdiff_t>(judged_from),
                                          found.begin() + static_cast<std::ptrdiff_t>(judged_to),
                                          [&](const Issue& i) { return i.begin <= t.at + 1 && t.at <= i.end; });
        if (overlaps) continue;
        found.push_back({t.at, t.at + 1, platform::utf8_of(std::u32string(1, t.replacement)), true, false,
                         t.source == TypoFinding::Source::sound   ? "typo.sound"
                         : t.source == TypoFinding::Source::shape ? "typo.shape"
                                                                  : "typo.habit"});
    }
    if (han > 0) {
        // The standards' rules come before the older finders: their "。。。" is an ellipsis, not a doubled stop.
        std::vector<RuleFinding> standard;
        find_standard_rules(d.cps, options, standard);
        for (auto& f : standard)
            found.push_back({f.begin, f.end, std::move(f.replacement), f.corrected, false, f.rule, {}});
    }
    if (has_marks && han > 0) {
        // Each finder's issues are named after it, unless the finder named them itself.
        const auto named = [&](std::string_view rule, auto&& finder) {
            const std::size_t before = found.size();
            finder();
            for (std::size_t k = before; k < found.size(); ++k)
                if (found[k].rule.empty()) found[k].rule = rule;
        };
        const std::vector<bool> in_title = inside_titles(d);
        // A reference list entry writes its Chinese with the half-width marks of its own standard:
        // 陈登原. 国史旧闻: 第1卷[M]. 北京: 中华书局, 2000: 29.
        if (!is_reference_entry(d)) {
            named("punct.half-width", [&] { find_half_width_marks(d, in_title, found); });
            named("punct.half-width-stop", [&] { find_half_width_stops(d, in_title, found); });
        }
        named("punct.doubled", [&] { find_doubled_marks(d, found); });
        named("punct.space", [&] { find_spaces(d, in_title, found); });
        if (han * 2 >= latin) named("punct.unpaired", [&] { find_unpaired(d, found); });
    }
    std::stable_sort(found.begin(), found.end(), [](const Issue& a, const Issue& b) { return a.begin < b.begin; });
    std::vector<Issue> kept;
    for (auto& issue : found) {
        if (!rule_enabled(issue.rule, options)) continue;
        if (kept.empty() || issue.begin >= kept.back().end) kept.push_back(std::move(issue));
    }
    return kept;
}

// The model, loaded once for every checker; its absence told once.
std::shared_ptr<const LanguageModelFile> shared_model(std::string* why)
{
    static std::once_flag once;
    static std::shared_ptr<const LanguageModelFile> model;
    static std::string missing;
    std::call_once(once, [] {
        model = installed_model(&missing);
        if (!model)
            std::cerr << "chengwenxia: the language model cannot be loaded (" << missing
                      << "); typos are judged by word frequencies only\n";
    });
    if (why) *why = missing;
    return model;
}

}  // namespace

bool language_model_available(std::string* why)
{
    return shared_model(why) != nullptr;
}

DecodedText::DecodedText(std::string_view text)
{
    cps.reserve(text.size());
    at.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size();) {
        at.push_back(static_cast<std::uint32_t>(i));
        cps.push_back(platform::next_code_point(text, i));
    }
    at.push_back(static_cast<std::uint32_t>(text.size()));
}

ParagraphChecker::ParagraphChecker(std::shared_ptr<const CheckerDictionary> dictionary, LocalCheckerOptions options)
    : dictionary_(std::move(dictionary)), options_(options)
{
    if (options_.language_model)
        if (auto model = shared_model(nullptr)) judge_ = std::make_unique<LanguageJudge>(std::move(model));
}

ParagraphChecker::~ParagraphChecker() = default;

void ParagraphChecker::begin_document(const platform::Document& document)
{
    document_ = std::make_unique<DocumentStretches>(document);
}

std::vector<Issue> ParagraphChecker::check(std::string_view text, const DecodedText& decoded)
{
    return judge_paragraph(text, decoded, *dictionary_, document_.get(), options_, judge_.get());
}

}  // namespace checker
