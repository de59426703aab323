/*
 * Finds likely miswritten Chinese characters by scoring text against a built-in list of word
 * counts. TypoTables is loaded once from the embedded word counts, confusion table, seen
 * substitution pairs and surnames. find_typos cuts the text into runs of Han characters and builds
 * a Run for each, which finds the run's best segmentation by log probability. At each unprotected
 * character it asks whether a sound-alike or shape-alike substitute raises that score past a
 * margin. DocumentStretches counts a stretch's occurrences across the whole document, so stretches
 * that repeat often are left alone.
 */
#include "typo_finder.h"

#include "platform/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <span>

namespace analysis {

// Made from the data built into the program (make_typo_tables).
extern const std::uint64_t typo_word_total;
extern const char typo_words[];
extern const char typo_confusion[];
extern const char typo_surnames[];
extern const char typo_pairs[];

namespace {

// Minus infinity: adding it to any score keeps that path impossible, and any real score beats it.
constexpr double none = -std::numeric_limits<double>::infinity();
// Words have at most four characters, so four 16-bit codes fill one 64-bit key.
constexpr std::size_t longest_word = 4;
// Every code that code_of makes is at most 0x6C00, so a masked position never looks like a real
// character.
constexpr std::uint64_t mask = 0xFFFF;  // a masked position in a key: never a character's code
// Words rarer than this are never proposed (their log probability is below about -13): they are known, so the
// written text is never flagged for forming one, but a candidate must make a common word.
constexpr double least_candidate_count = 100;

// A character's code in the tables: CJK extension A and the basic block, 1 … 0x6C00; 0 for any other.
std::uint16_t code_of(char32_t c)
{
    // U+3400 maps to 1 and U+9FFF to 0x6C00; code 0 stands for every other character, and no
    // stored word holds it.
    if (c >= 0x3400 && c <= 0x9FFF) return static_cast<std::uint16_t>(c - 0x3400 + 1);
    return 0;
}

char32_t char_of(std::uint16_t code)
{
    // The inverse of code_of for nonzero codes: code 1 gives U+3400.
    return static_cast<char32_t>(code) + 0x3400 - 1;
}

// One more than the largest code (0x6C00), so tables indexed by code also have room for code 0.
constexpr std::size_t code_count = 0x9FFF - 0x3400 + 2;

// A hash table of 64-bit keys (never 0) to 64-bit values, filled once.
class FlatMap {
public:
    void reserve(std::size_t n)
    {
        // The capacity is the smallest power of two that is at least 16 and at least 2n, e.g. n =
        // 100 gives 256. With no more than n keys the table stays at most half full, so a probe
        // always reaches an empty slot.
        std::size_t size = 16;
        while (size < n * 2) size *= 2;
        keys_.assign(size, 0);
        values_.assign(size, 0);
        // shift_ keeps the top log2(size) bits of the hashed key: size 256 gives 64 − 8 = 56.
        shift_ = 64 - static_cast<int>(std::countr_zero(size));
    }
    std::uint64_t& operator[](std::uint64_t key)
    {
        std::size_t i = slot(key);
        while (keys_[i] != 0 && keys_[i] != key) i = (i + 1) & (keys_.size() - 1);
        keys_[i] = key;
        return values_[i];
    }
    const std::uint64_t* find(std::uint64_t key) const
    {
        for (std::size_t i = slot(key);; i = (i + 1) & (keys_.size() - 1)) {
            if (keys_[i] == key) return &values_[i];
            // An empty slot ends the chain, so the key is absent; nothing is ever removed, so no
            // chain is ever broken.
            if (keys_[i] == 0) return nullptr;
        }
    }
    // Each slot holds eight bytes of key and eight bytes of value.
    std::size_t bytes() const { return keys_.size() * 16; }

private:
    // Multiplicative hashing: multiplying by a large odd constant and keeping the high bits
    // spreads nearby keys over the table.
    std::size_t slot(std::uint64_t key) const { return (key * 0x9E3779B97F4A7C15ULL) >> shift_; }
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint64_t> values_;
    int shift_ = 60;
};

}  // namespace

class TypoTables {
public:
    // A word's log probability, or none.
    double word(std::uint64_t key) const
    {
        const std::uint64_t* v = words_.find(key);
        // The value's low 32 bits hold the float's bit pattern, which is turned back into the log
        // probability.
        return v ? static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(*v))) : none;
    }
    // A single character's log probability: its own as a word, else that of the rarest word.
    double single(std::uint16_t code) const
    {
        const double p = code ? word(code) : none;
        // A character missing from the word list, or with code 0, gets unknown_, the score of a
        // word counted once.
        return p == none ? unknown_ : p;
    }

    struct Filler {
        std::uint16_t code;
        float logp;
    };
    // The characters that complete a word with one position masked, ordered by code, and the log probability
    // of the likeliest of those words.
    std::span<const Filler> fillers(std::uint64_t masked_key, double& likeliest) const
    {
        const std::uint64_t* v = masked_.find(masked_key);
        if (!v) return {};
        // The masked entry packs three fields: the start in fillers_ (bits 32 and up), the filler
        // count (bits 16–31) and −likeliest×256 (bits 0–15). For example, start 5, count 3 and a
        // low field of 2560 give likeliest −10.
        likeliest = -static_cast<double>(*v & 0xFFFF) / 256;
        return std::span<const Filler>(fillers_).subspan(*v >> 32, (*v >> 16) & 0xFFFF);
    }

    struct Alike {
        std::uint16_t code;
        std::uint8_t kind;  // 1 sounds alike, 2 looks alike (3 both); 4 the substitution was seen in real text
    };
    std::span<const Alike> alike(std::uint16_t code) const
    {
        // alike_start_ holds offsets: code c's entries lie between alike_start_[c] and
        // alike_start_[c+1], which is why it has code_count + 1 entries.
        return std::span<const Alike>(alike_).subspan(alike_start_[code], alike_start_[code + 1u] - alike_start_[code]);
    }
    bool surname(std::uint16_t code) const { return surnames_[code]; }

    void load();

private:
    FlatMap words_;
    FlatMap masked_;
    std::vector<Filler> fillers_;
    std::vector<std::uint32_t> alike_start_;
    std::vector<Alike> alike_;
    std::vector<bool> surnames_;
    double unknown_ = 0;
};

namespace {

// The codes of a UTF-8 word, or fewer than its characters when one has none.
std::size_t codes_of(std::string_view word, std::array<std::uint16_t, longest_word>& codes)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < word.size() && n < longest_word;) {
        const std::uint16_t c = code_of(platform::next_code_point(word, i));
        // A character outside the code range makes the whole word unusable, and 0 is returned.
        if (!c) return 0;
        codes[n++] = c;
        // A fifth character also gives 0, so a five-character word is dropped while a
        // four-character one returns 4.
        if (n == longest_word && i < word.size()) return 0;
    }
    return n;
}

std::uint64_t key_of(const std::uint16_t* codes, std::size_t n)
{
    std::uint64_t key = 0;
    // Character k fills bits 16k to 16k+15. Codes are never 0, so words of different lengths never
    // share a key; a two-character key has its high 32 bits clear.
    for (std::size_t k = 0; k < n; ++k) key |= static_cast<std::uint64_t>(codes[k]) << (16 * k);
    return key;
}

}  // namespace

void TypoTables::load()
{
    const double log_total = std::log(static_cast<double>(typo_word_total));
    // unknown_ is log(1/total), the score a word counted once would get.
    unknown_ = -log_total;

    // Words: "word count" lines. Every word of two or more characters is also filed under each of its
    // positions masked, with the character that fills it.
    struct Masked {
        std::uint64_t key;
        Filler filler;
    };
    std::vector<Masked> masked;
    masked.reserve(1 << 20);
    const std::string_view words(typo_words);
    // An estimate of one word for every ten bytes of data sizes the map.
    words_.reserve(words.size() / 10);
    for (std::size_t at = 0; at < words.size();) {
        std::size_t end = words.find('\n', at);
        if (end == std::string_view::npos) end = words.size();
        const std::string_view line = words.substr(at, end - at);
        at = end + 1;
        const std::size_t space = line.find(' ');
        std::array<std::uint16_t, longest_word> codes{};
        const std::size_t n = codes_of(line.substr(0, space), codes);
        // A line without a space, or whose word yields no codes, is skipped.
        if (space == std::string_view::npos || n == 0) continue;
        double count = 0;
        // The count after the space is read digit by digit as a decimal number: "1234" gives 1234.
        for (const char ch : line.substr(space + 1)) count = count * 10 + (ch - '0');
        const auto logp = static_cast<float>(std::log(count) - log_total);
        words_[key_of(codes.data(), n)] = std::bit_cast<std::uint32_t>(logp);
        // Only words of two or more characters counted at least least_candidate_count times are
        // filed as masked entries. Single characters and rarer words still score the written text,
        // but they are never proposed.
        if (n < 2 || count < least_candidate_count) continue;
        for (std::size_t k = 0; k < n; ++k) {
            // Masking position k sets its 16 bits to 0xFFFF: the word ABC is filed under ?BC, A?C
            // and AB?, each with the code of the character it hides and the word's logp.
            masked.push_back({key_of(codes.data(), n) | (mask << (16 * k)), {codes[k], logp}});
        }
    }
    // Sorting by key and then by code groups each masked key's fillers in code order, which
    // Run::candidates relies on when it walks them beside the alike list.
    std::sort(masked.begin(), masked.end(), [](const Masked& a, const Masked& b) {
        return a.key != b.key ? a.key < b.key : a.filler.code < b.filler.code;
    });
    fillers_.reserve(masked.size());
    std::size_t keys = 0;
    // Counts the distinct keys in the sorted list, to size the map.
    for (std::size_t i = 0; i < masked.size(); ++i) keys += i == 0 || masked[i].key != masked[i - 1].key;
    masked_.reserve(keys);
    for (std::size_t i = 0; i < masked.size();) {
        std::size_t j = i;
        float likeliest = -100;
        while (j < masked.size() && masked[j].key == masked[i].key) {
            likeliest = std::max(likeliest, masked[j].filler.logp);
            fillers_.push_back(masked[j++].filler);
        }
        // The likeliest log probability is kept as −logp×256 in 16 bits: −10.5 becomes 2688, which
        // reads back as −10.5; anything below about −256 saturates at 65535.
        const auto q = static_cast<std::uint64_t>(std::min(-likeliest * 256.0f, 65535.0f));
        // fillers_ grows in step with the sorted list, so key i's fillers start at index i; the
        // count is clamped to 16 bits.
        masked_[masked[i].key] = (static_cast<std::uint64_t>(i) << 32) | (std::min<std::size_t>(j - i, 0xFFFF) << 16) | q;
        i = j;
    }

    // The confusion table: character<TAB>sound-alikes<TAB>shape-alikes.
    std::vector<std::vector<Alike>> by_code(code_count);
    const std::string_view table(typo_confusion);
    for (std::size_t at = 0; at < table.size();) {
        std::size_t end = table.find('\n', at);
        if (end == std::string_view::npos) end = table.size();
        const std::string_view line = table.substr(at, end - at);
        at = end + 1;
        std::size_t i = 0;
        // The first character of a line is the one its alikes belong to.
        const std::uint16_t of = code_of(platform::next_code_point(line, i));
        std::uint8_t kind = 0;
        for (; i < line.size();) {
            const char32_t c = platform::next_code_point(line, i);
            if (c == '\t') {
                // Tabs switch the field: after the first tab the characters are sound-alikes (kind
                // 1), after the second or any later tab they are shape-alikes (kind 2).
                kind = kind == 0 ? 1 : 2;
                continue;
            }
            const std::uint16_t alike = code_of(c);
            // Characters before the first tab, or outside the code range, add nothing.
            if (!of || !alike || kind == 0) continue;
            auto& list = by_code[of];
            // A character listed in both fields ends up with kind 3.
            const auto it = std::find_if(list.begin(), list.end(), [&](const Alike& a) { return a.code == alike; });
            if (it == list.end())
                list.push_back({alike, kind});
            else
                it->kind |= kind;
        }
    }
    const std::string_view seen(typo_pairs);
    for (std::size_t i = 0; i < seen.size();) {
        // The pairs data is read two characters at a time, wrong then right; the pair adds bit 4
        // only when the confusion table already lists right as an alike of wrong.
        const std::uint16_t wrong = code_of(platform::next_code_point(seen, i));
        const std::uint16_t right = code_of(platform::next_code_point(seen, i));
        for (auto& a : by_code[wrong])
            if (a.code == right) a.kind |= 4;
    }
    alike_start_.assign(code_count + 1, 0);
    for (std::size_t c = 0; c < code_count; ++c) {
        auto& list = by_code[c];
        // Each list is sorted by code and appended to alike_, with alike_start_ recording where
        // each begins.
        std::sort(list.begin(), list.end(), [](const Alike& a, const Alike& b) { return a.code < b.code; });
        alike_start_[c] = static_cast<std::uint32_t>(alike_.size());
        alike_.insert(alike_.end(), list.begin(), list.end());
    }
    alike_start_[code_count] = static_cast<std::uint32_t>(alike_.size());

    surnames_.assign(code_count, false);
    const std::string_view names(typo_surnames);
    // The surname data is a plain run of characters, and each one's code is flagged.
    for (std::size_t i = 0; i < names.size();) surnames_[code_of(platform::next_code_point(names, i))] = true;
}

std::shared_ptr<const TypoTables> builtin_typo_tables()
{
    static std::once_flag once;
    static std::shared_ptr<TypoTables> tables;
    // call_once loads the tables on the first call, even when several threads call at once; every
    // later call returns the same shared tables.
    std::call_once(once, [] {
        tables = std::make_shared<TypoTables>();
        tables->load();
    });
    return tables;
}

DocumentStretches::DocumentStretches(const Document& document)
{
    for (const auto& p : document.paragraphs) {
        // Every paragraph is decoded into one string and ended with a newline, so a stretch of Han
        // characters never matches across a paragraph break.
        for (std::size_t i = 0; i < p.text.size();) text_.push_back(platform::next_code_point(p.text, i));
        text_.push_back(U'\n');
    }
}

int DocumentStretches::count(std::u32string_view stretch) const
{
    // Counts are cached per stretch: the first call scans the text, and later calls return the
    // stored number. The search resumes one character after each hit, so overlapping occurrences
    // count.
    const auto [it, fresh] = counts_.try_emplace(std::u32string(stretch), 0);
    if (fresh)
        for (std::size_t at = text_.find(stretch); at != std::u32string::npos; at = text_.find(stretch, at + 1))
            ++it->second;
    return it->second;
}

namespace {

bool is_han(char32_t c)
{
    // The CJK unified ideographs and extension A, the compatibility ideographs, extension B onward
    // up to U+3134F, and 〇.
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3134F) || c == 0x3007;
}

bool is_ascii_alnum(char32_t c)
{
    // ASCII digits and letters and their full-width forms.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= U'０' && c <= U'９') || (c >= U'Ａ' && c <= U'Ｚ') || (c >= U'ａ' && c <= U'ｚ');
}

// One run of Chinese characters, judged on its own: words never cross punctuation.
class Run {
public:
    Run(const TypoTables& tables, std::u32string_view text, std::size_t begin, std::size_t end)
        : t_(tables), text_(text), begin_(begin), n_(end - begin), codes_(n_), words_(n_ * longest_word, none),
          fwd_(n_ + 1, none), bwd_(n_ + 1, none), seg_(n_ + 1, 0)
    {
        // The run's codes; a Han character outside the table range gets 0.
        for (std::size_t k = 0; k < n_; ++k) codes_[k] = code_of(text[begin + k]);
        for (std::size_t j = 0; j < n_; ++j) {
            // words_ holds the log probability of the word at each start j and length 1–4; a
            // single character always has a score, through single().
            words_[j * longest_word] = t_.single(codes_[j]);
            for (std::size_t len = 2; len <= longest_word && j + len <= n_; ++len) {
                // Once a character with code 0 is reached, no longer word from j can include it; a
                // start with code 0 forms no multi-character word.
                if (!codes_[j + len - 1]) break;
                if (codes_[j]) words_[j * longest_word + len - 1] = t_.word(key_of(&codes_[j], len));
            }
        }
        fwd_[0] = 0;
        for (std::size_t j = 1; j <= n_; ++j)
            for (std::size_t len = 1; len <= longest_word && len <= j; ++len) {
                // fwd_[j] is the best score for splitting the first j characters into words, and
                // seg_[j] is the length of the last word on that path. If A and B score −6 each
                // and AB scores −8, then fwd_[2] = max(−12, −8) = −8 and seg_[2] = 2.
                const double s = fwd_[j - len] + word(j - len, len);
                if (s > fwd_[j]) {
                    fwd_[j] = s;
                    seg_[j] = static_cast<std::uint8_t>(len);
                }
            }
        bwd_[n_] = 0;
        // bwd_[j] is the best score from j to the end, so fwd_[a] + bwd_[a+len] scores the best
        // segmentation of everything outside the window [a, a+len).
        for (std::size_t j = n_; j-- > 0;)
            for (std::size_t len = 1; len <= longest_word && j + len <= n_; ++len)
                bwd_[j] = std::max(bwd_[j], word(j, len) + bwd_[j + len]);
        // The written text's best segmentation: the length of the word each character lies in.
        in_word_.assign(n_, 1);
        // Walking seg_ back from the end recovers the best segmentation and tags each character
        // with the length of its word.
        for (std::size_t j = n_; j > 0;) {
            const std::size_t len = seg_[j];
            for (std::size_t k = j - len; k < j; ++k) in_word_[k] = static_cast<std::uint8_t>(len);
            j -= len;
        }
    }

    std::size_t size() const { return n_; }
    std::uint16_t code(std::size_t k) const { return codes_[k]; }
    double word(std::size_t j, std::size_t len) const { return words_[j * longest_word + len - 1]; }
    // Only known words of two or more characters count.
    bool is_word(std::size_t j, std::size_t len) const { return j + len <= n_ && len > 1 && word(j, len) != none; }
    double score() const { return fwd_[n_]; }
    std::size_t in_word(std::size_t k) const { return in_word_[k]; }

    struct Candidate {
        std::uint16_t code = 0;
        std::uint8_t kind = 0;
        double score = none;      // the run's best score with it
        double word_logp = none;  // the word it forms there
        std::size_t word_begin = 0, word_length = 0;
    };

    // The candidates at k, each with the best score of the run when it stands there in a word of two or more.
    // Windows whose likeliest word cannot gain least_gain are not looked at.
    void candidates(std::size_t k, double least_gain, std::vector<Candidate>& out) const
    {
        out.clear();
        // A character with no alikes has no candidates.
        const auto alike = t_.alike(codes_[k]);
        if (alike.empty()) return;
        for (std::size_t len = 2; len <= longest_word; ++len) {
            // Tries every window of length len that contains k and fits in the run: for k = 1 and
            // len = 3 in a five-character run, a is 0 and then 1.
            for (std::size_t a = k + 1 >= len ? k + 1 - len : 0; a <= k && a + len <= n_; ++a) {
                bool all = true;
                // A window holding a character with code 0 is skipped.
                for (std::size_t m = a; m < a + len; ++m) all = all && codes_[m];
                if (!all) continue;
                double likeliest = none;
                // Position k−a is masked, so the fillers are the common words that agree with the
                // window's other characters.
                const auto fillers = t_.fillers(key_of(&codes_[a], len) | (mask << (16 * (k - a))), likeliest);
                const double outside = fwd_[a] + bwd_[a + len];
                // Pruning: even the likeliest filler, with the best segmentation around it, must
                // raise the run's score by least_gain. Outside −20, likeliest −9 and a run score
                // of −27 give −29 − (−27) = −2, so the window is skipped when least_gain is 1.
                if (fillers.empty() || outside + likeliest - fwd_[n_] < least_gain) continue;
                // Both lists are ordered by code: walk them together.
                auto f = fillers.begin();
                for (const auto& al : alike) {
                    // The filler pointer only moves forward, because both lists are sorted by
                    // code: short filler lists are searched with lower_bound, long ones by
                    // stepping.
                    if (fillers.size() < 8) {
                        f = std::lower_bound(f, fillers.end(), al.code,
                                             [](const TypoTables::Filler& x, std::uint16_t c) { return x.code < c; });
                    } else {
                        while (f != fillers.end() && f->code < al.code) ++f;
                    }
                    if (f == fillers.end()) break;
                    // When the filler found is not this alike, the alike forms no word in this
                    // window.
                    if (f->code != al.code) continue;
                    // The run's best score with this word in the window: the best segmentation
                    // outside it plus the word's log probability.
                    const double s = outside + f->logp;
                    // A candidate found in several windows keeps only its best-scoring one.
                    auto it = std::find_if(out.begin(), out.end(), [&](const Candidate& c) { return c.code == al.code; });
                    if (it == out.end()) {
                        out.push_back({al.code, al.kind});
                        it = out.end() - 1;
                    }
                    if (s > it->score) {
                        it->score = s;
                        it->word_logp = f->logp;
                        it->word_begin = a;
                        it->word_length = len;
                    }
                }
            }
        }
        // A candidate that reads better as a character on its own forms no word worth having.
        const double alone_base = fwd_[k] + bwd_[k + 1];
        // A candidate is dropped when standing alone as a single character, with the best
        // segmentation on both sides, scores at least as well as its best word.
        std::erase_if(out, [&](const Candidate& c) { return alone_base + t_.single(c.code) >= c.score; });
    }

private:
    const TypoTables& t_;
    std::u32string_view text_;
    std::size_t begin_;
    std::size_t n_;
    std::vector<std::uint16_t> codes_;
    std::vector<double> words_;
    std::vector<double> fwd_, bwd_;
    std::vector<std::uint8_t> seg_;
    std::vector<std::uint8_t> in_word_;
};

// Characters not to touch: inside book titles, beside Latin letters or digits.
std::vector<bool> untouchable(std::u32string_view text)
{
    std::vector<bool> keep(text.size(), false);
    int titles = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        // Characters inside 《…》, both brackets included, are kept; nesting is counted, and a 》
        // with no open title changes nothing.
        if (c == U'《') ++titles;
        if (titles > 0) keep[i] = true;
        if (c == U'》' && titles > 0) --titles;
        // Each ASCII or full-width letter or digit is kept, along with the character on each side
        // of it.
        if (is_ascii_alnum(c)) {
            keep[i] = true;
            if (i > 0) keep[i - 1] = true;
            if (i + 1 < text.size()) keep[i + 1] = true;
        }
    }
    return keep;
}

}  // namespace

std::vector<TypoFinding> find_typos(std::u32string_view text, const TypoTables& tables, const TypoSettings& settings,
                                    const DocumentStretches* document)
{
    std::vector<TypoFinding> found;
    std::vector<bool> keep;
    std::vector<Run::Candidate> candidates;
    // The loosest margin any candidate can face: the smaller base margin less the seen bonus, e.g.
    // sound 3, shape 4 and bonus 1 give 2. Windows that cannot reach it are pruned in
    // Run::candidates.
    const double least_gain = std::min(settings.sound_margin, settings.shape_margin) - settings.seen_bonus;
    for (std::size_t i = 0; i < text.size();) {
        if (!is_han(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && is_han(text[end])) ++end;
        const std::size_t begin = i;
        i = end;
        // Only runs of Han characters are judged; a run of one character is skipped, since no
        // window of two or more fits in it.
        if (end - begin < 2) continue;
        // The protection map covers the whole text; it is built once, and only when a run of two
        // or more characters appears.
        if (keep.empty()) keep = untouchable(text);
        const Run run(tables, text, begin, end);
        // Likely names: a surname, then one or two characters that make no word with it or each other.
        std::vector<bool> name(run.size(), false);
        for (std::size_t s = 0; s + 1 < run.size(); ++s) {
            if (!tables.surname(run.code(s)) || run.is_word(s, 2) || run.is_word(s, 3)) continue;
            // The character after the surname passes when the best segmentation puts it in a
            // single-character word, or in a two-character word while it and the next character
            // also form a known word.
            if (run.in_word(s + 1) > 1 && !(run.in_word(s + 1) == 2 && run.is_word(s + 1, 2))) continue;
            name[s] = name[s + 1] = true;
            // A third character joins the name unless it starts a known two-character word.
            if (s + 2 < run.size() && !run.is_word(s + 2, 2)) name[s + 2] = true;
        }
        std::vector<TypoFinding> in_run;
        for (std::size_t k = 0; k < run.size(); ++k) {
            // Protected characters, likely names and characters with code 0 are never replaced.
            if (keep[begin + k] || name[k] || !run.code(k)) continue;
            run.candidates(k, least_gain, candidates);
            const Run::Candidate* best = nullptr;
            double best_gain = 0;
            for (const auto& c : candidates) {
                if (c.word_logp < settings.least_word_logp) continue;
                // The margin a candidate must clear: the sound margin if it sounds alike,
                // otherwise the shape margin. word_margin is added when the written character
                // already sits in a multi-character word, and seen_bonus is taken off for
                // substitutions seen in real text.
                double margin = (c.kind & 1) ? settings.sound_margin : settings.shape_margin;
                if (run.in_word(k) > 1) margin += settings.word_margin;
                if (c.kind & 4) margin -= settings.seen_bonus;
                const double gain = c.score - run.score();
                // The winner is the candidate that clears its margin by the most: gains 5 and 4
                // against margins 3 and 1 pick the second, since 3 > 2.
                if (gain >= margin && (!best || gain - margin > best_gain)) {
                    best = &c;
                    best_gain = gain - margin;
                }
            }
            if (!best) continue;
            if (document) {
                const auto stretch = text.substr(begin + best->word_begin, best->word_length);
                // The written stretch the word would replace is left alone when it already occurs
                // house_term_repeats times or more in the document.
                if (document->count(stretch) >= settings.house_term_repeats) continue;
            }
            // at is the offset in the whole text; the gain is the rise in the run's score before
            // any margin is applied.
            in_run.push_back({begin + k, char_of(best->code), (best->kind & 1) != 0, best->score - run.score()});
        }
        // Two neighbours cannot both be wrong by this measure: the likelier correction stands.
        std::vector<TypoFinding> kept;
        for (const auto& f : in_run) {
            // Findings arrive in order of position, so a finding next to the last kept one
            // competes with it and the larger gain stays: gains 2 at 5 and 3 at 6 keep only the
            // one at 6.
            if (!kept.empty() && f.at - kept.back().at < 2) {
                if (f.gain > kept.back().gain) kept.back() = f;
                continue;
            }
            kept.push_back(f);
        }
        found.insert(found.end(), kept.begin(), kept.end());
    }
    return found;
}

}  // namespace analysis
