#include "checker/paragraph_checker.h"

#include "rule_finders.h"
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
    // The first two characters of the forms, hashed into a set of bits: no look-up where the two characters
    // standing there are not among them. Every position is looked up when a form does not begin with two whole
    // characters.
    static constexpr int pair_bits = 16;
    std::vector<std::uint64_t> pairs = std::vector<std::uint64_t>((std::size_t{1} << pair_bits) / 64, 0);
    bool anywhere = false;
    static std::size_t pair_slot(char32_t a, char32_t b)
    {
        return static_cast<std::size_t>((((std::uint64_t{a} << 32) | b) * 0x9E3779B97F4A7C15ULL) >> (64 - pair_bits));
    }
    // Whether a form may start at the i-th character of the text.
    bool may_start(std::u32string_view text, std::size_t i) const
    {
        if (anywhere) return true;
        if (i + 1 >= text.size()) return false;
        const std::size_t slot = pair_slot(text[i], text[i + 1]);
        return (pairs[slot / 64] >> (slot % 64)) & 1;
    }
    std::shared_ptr<const TypoTables> typos = builtin_typo_tables();
};

std::shared_ptr<const CheckerDictionary> make_checker_dictionary(const CheckerWords& words,
                                                                 const std::vector<WordPair>& user_pairs)
{
    auto dictionary = std::make_shared<CheckerDictionary>();
    std::vector<std::string> forms;
    const auto add = [&](const std::string& form, CheckerDictionary::Entry entry) {
        forms.push_back(form);
        if (!form.empty()) {
            std::size_t i = 0;
            bool whole = true;
            const char32_t first = platform::next_code_point(form, i, &whole);
            const char32_t second = i < form.size() ? platform::next_code_point(form, i, &whole) : 0;
            if (whole && second) {
                const std::size_t slot = CheckerDictionary::pair_slot(first, second);
                dictionary->pairs[slot / 64] |= std::uint64_t{1} << (slot % 64);
            } else {
                dictionary->anywhere = true;
            }
        }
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
        if (!dictionary.may_start(d.cps, i)) continue;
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

// Everything found in a paragraph, ordered, overlaps resolved in favour of the earlier finding. Japanese text is
// not judged: its kanji words and its spacing follow other rules. Japanese writes kana all through; a Chinese
// paragraph holds one at most in passing (我の日记), so a paragraph is Japanese from two kana on, when they make a
// tenth of its kana and Han characters.
std::vector<Issue> judge_paragraph(std::string_view text, const DecodedText& d, const CheckerDictionary& dictionary,
                                   const DocumentStretches* document, const LocalCheckerOptions& options,
                                   LanguageJudge* judge)
{
    std::vector<Issue> found;
    const auto kana = static_cast<std::size_t>(std::count_if(d.cps.begin(), d.cps.end(), is_kana));
    const auto han = static_cast<std::size_t>(std::count_if(d.cps.begin(), d.cps.end(), is_han));
    if (kana >= 2 && kana * 10 >= kana + han) return found;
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
        if (is_chinese_numeral(t.replacement) && is_count(d.cps, t.at, in_dictionary)) continue;
        const bool overlaps = std::any_of(found.begin() + static_cast<std::ptrdiff_t>(judged_from),
                                          found.begin() + static_cast<std::ptrdiff_t>(judged_to),
                                          [&](const Issue& i) { return i.begin <= t.at + 1 && t.at <= i.end; });
        if (overlaps) continue;
        found.push_back({t.at, t.at + 1, platform::utf8_of(std::u32string(1, t.replacement)), true, false,
                         t.source == TypoFinding::Source::sound   ? "typo.sound"
                         : t.source == TypoFinding::Source::shape ? "typo.shape"
                                                                  : "typo.habit"});
    }
    // The rules for punctuation and numbers judge Chinese text only.
    Paragraph p{d.cps, found};
    find_punctuation(p, options);
    find_numbers(p, options);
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
        if (auto model = shared_model(nullptr))
            // jieba's dictionary, which the word-frequency judge reads, is the larger one the judge asks.
            judge_ = std::make_unique<LanguageJudge>(std::move(model), JudgeSettings{}, in_dictionary);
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
