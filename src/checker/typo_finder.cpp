#include "typo_finder.h"

#include "typo_table_layout.h"

#include "checker/chars.h"
#include "checker/text_runs.h"
#include "platform/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace checker {

// Made from the data built into the program (make_typo_tables; typo_table_layout.h).
#define CWX_TYPO_ARRAY(name)                 \
    extern const std::size_t name##_count; \
    extern const unsigned char name[];
CWX_TYPO_ARRAY(typo_word_starts)
CWX_TYPO_ARRAY(typo_word_keys)
CWX_TYPO_ARRAY(typo_word_logp)
CWX_TYPO_ARRAY(typo_masked_starts)
CWX_TYPO_ARRAY(typo_masked_keys)
CWX_TYPO_ARRAY(typo_masked_best)
CWX_TYPO_ARRAY(typo_filler_starts)
CWX_TYPO_ARRAY(typo_filler_code)
CWX_TYPO_ARRAY(typo_filler_logp)
CWX_TYPO_ARRAY(typo_alike_starts)
CWX_TYPO_ARRAY(typo_alike_code)
CWX_TYPO_ARRAY(typo_alike_kind)
CWX_TYPO_ARRAY(typo_alike_seen)
CWX_TYPO_ARRAY(typo_surname)
#undef CWX_TYPO_ARRAY
extern const double typo_unknown_logp;

namespace {

using namespace typo_layout;

constexpr double none = -std::numeric_limits<double>::infinity();

// A bucketed hash of keys carried in the program (typo_table_layout.h).
class KeyTable {
public:
    KeyTable(const unsigned char* starts, std::size_t start_count, const unsigned char* keys)
        : starts_(starts), keys_(keys), bits_(std::countr_zero(start_count - 1))
    {
    }
    // The key's index in table order, or npos.
    std::size_t find(std::uint64_t key) const
    {
        const std::size_t b = bucket_of(key, bits_);
        const auto end = element<std::uint32_t>(starts_, b + 1);
        for (auto i = element<std::uint32_t>(starts_, b); i < end; ++i) {
            const auto k = element<std::uint64_t>(keys_, i);
            if (k == key) return i;
            if (k > key) break;
        }
        return npos;
    }
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    const unsigned char* starts_;
    const unsigned char* keys_;
    int bits_;
};

}  // namespace

// The tables read in place: nothing is built at start-up.
class TypoTables {
public:
    // A word's log probability, or none.
    double word(std::uint64_t key) const
    {
        const std::size_t i = words_.find(key);
        return i == KeyTable::npos ? none : element<float>(typo_word_logp, i);
    }
    // A single character's log probability: its own as a word, else that of the rarest word.
    double single(std::uint16_t code) const
    {
        const double p = code ? word(code) : none;
        return p == none ? typo_unknown_logp : p;
    }

    struct Filler {
        std::uint16_t code;
        float logp;
    };
    // The characters that complete a word with one position masked, ordered by code: [begin, end) among the
    // fillers; and the log probability of the likeliest of those words. False when no word has that shape.
    bool fillers(std::uint64_t masked_key, std::size_t& begin, std::size_t& end, double& likeliest) const
    {
        const std::size_t i = masked_.find(masked_key);
        if (i == KeyTable::npos) return false;
        begin = element<std::uint32_t>(typo_filler_starts, i);
        end = element<std::uint32_t>(typo_filler_starts, i + 1);
        likeliest = element<float>(typo_masked_best, i);
        return true;
    }
    static Filler filler(std::size_t i)
    {
        return {element<std::uint16_t>(typo_filler_code, i), element<float>(typo_filler_logp, i)};
    }

    struct Alike {
        std::uint16_t code;
        std::uint8_t kind;  // alike_ bits (typo_table_layout.h); none: a substitution only seen in real text
        std::uint8_t seen;  // how often the substitution was seen in real text
    };
    // The characters alike to one: [begin, end) among the alike entries, ordered by code.
    static void alike(std::uint16_t code, std::size_t& begin, std::size_t& end)
    {
        begin = element<std::uint32_t>(typo_alike_starts, code);
        end = element<std::uint32_t>(typo_alike_starts, code + 1u);
    }
    static Alike alike_at(std::size_t i)
    {
        return {element<std::uint16_t>(typo_alike_code, i), element<std::uint8_t>(typo_alike_kind, i),
                element<std::uint8_t>(typo_alike_seen, i)};
    }
    static bool surname(std::uint16_t code) { return typo_surname[code] != 0; }

private:
    KeyTable words_{typo_word_starts, typo_word_starts_count, typo_word_keys};
    KeyTable masked_{typo_masked_starts, typo_masked_starts_count, typo_masked_keys};
};

std::shared_ptr<const TypoTables> builtin_typo_tables()
{
    static const auto tables = std::make_shared<const TypoTables>();
    return tables;
}

bool in_dictionary(std::u32string_view word)
{
    if (word.empty() || word.size() > longest_word) return false;
    std::uint16_t codes[longest_word];
    for (std::size_t k = 0; k < word.size(); ++k)
        if (!(codes[k] = code_of(word[k]))) return false;
    static const auto tables = builtin_typo_tables();
    return tables->word(key_of(codes, word.size())) != none;
}

DocumentStretches::DocumentStretches(const platform::Document& document)
{
    for (const auto& p : document.paragraphs) {
        for (std::size_t i = 0; i < p.text.size();) text_.push_back(platform::next_code_point(p.text, i));
        text_.push_back(U'\n');
    }
}

int DocumentStretches::count(std::u32string_view stretch) const
{
    const auto [it, fresh] = counts_.try_emplace(std::u32string(stretch), 0);
    if (!fresh) return it->second;
    if (stretch.size() < 2) {
        for (std::size_t at = text_.find(stretch); at != std::u32string::npos; at = text_.find(stretch, at + 1))
            ++it->second;
        return it->second;
    }
    // A stretch is looked for only where its first two characters stand: scanning the whole text for each
    // would make a long document's check grow with the square of its length. The places are grouped by a hash
    // of those two characters in one pass each way (sorting every place cost a long document a twentieth of its
    // check); a group may hold other pairs too, which the comparison leaves out.
    const auto bucket_at = [this](std::size_t at) {
        return bucket_of((std::uint64_t{text_[at]} << 32) | text_[at + 1], pair_bits_);
    };
    if (pair_starts_.empty() && text_.size() > 1) {
        const std::size_t places = text_.size() - 1;
        pair_bits_ = std::max(1, static_cast<int>(std::bit_width(places)) - 1);
        pair_starts_.assign((std::size_t{1} << pair_bits_) + 1, 0);
        for (std::size_t at = 0; at < places; ++at) ++pair_starts_[bucket_at(at) + 1];
        for (std::size_t b = 1; b < pair_starts_.size(); ++b) pair_starts_[b] += pair_starts_[b - 1];
        by_pair_.resize(places);
        std::vector<std::uint32_t> next(pair_starts_.begin(), pair_starts_.end() - 1);
        for (std::size_t at = 0; at < places; ++at) by_pair_[next[bucket_at(at)]++] = static_cast<std::uint32_t>(at);
    }
    if (pair_starts_.empty()) return it->second;
    const std::size_t b = bucket_of((std::uint64_t{stretch[0]} << 32) | stretch[1], pair_bits_);
    for (auto p = pair_starts_[b]; p < pair_starts_[b + 1]; ++p)
        if (std::u32string_view(text_).substr(by_pair_[p], stretch.size()) == stretch) ++it->second;
    return it->second;
}

namespace {

// A run's working room, kept from run to run: runs are many and short.
struct RunRoom {
    std::vector<std::uint16_t> codes;
    std::vector<std::uint32_t> zeros;
    std::vector<double> words, fwd, bwd;
    std::vector<std::uint8_t> seg, in_word;
};

// One run of Chinese characters, judged on its own: words never cross punctuation. Its room is the one given,
// which no other run uses while it lives.
class Run {
public:
    Run(const TypoTables& tables, RunRoom& room, std::u32string_view text, std::size_t begin, std::size_t end)
        : t_(tables), n_(end - begin), codes_(room.codes), zeros_(room.zeros),
          words_(room.words), fwd_(room.fwd), bwd_(room.bwd), seg_(room.seg), in_word_(room.in_word)
    {
        codes_.resize(n_);
        words_.assign(n_ * longest_word, none);
        fwd_.assign(n_ + 1, none);
        bwd_.assign(n_ + 1, none);
        seg_.assign(n_ + 1, 0);
        for (std::size_t k = 0; k < n_; ++k) codes_[k] = code_of(text[begin + k]);
        zeros_.assign(n_ + 1, 0);
        for (std::size_t k = 0; k < n_; ++k) zeros_[k + 1] = zeros_[k] + (codes_[k] == 0);
        for (std::size_t j = 0; j < n_; ++j) {
            words_[j * longest_word] = t_.single(codes_[j]);
            for (std::size_t len = 2; len <= longest_word && j + len <= n_; ++len) {
                if (!codes_[j + len - 1]) break;
                if (codes_[j]) words_[j * longest_word + len - 1] = t_.word(key_of(&codes_[j], len));
            }
        }
        fwd_[0] = 0;
        for (std::size_t j = 1; j <= n_; ++j)
            for (std::size_t len = 1; len <= longest_word && len <= j; ++len) {
                const double s = fwd_[j - len] + word(j - len, len);
                if (s > fwd_[j]) {
                    fwd_[j] = s;
                    seg_[j] = static_cast<std::uint8_t>(len);
                }
            }
        bwd_[n_] = 0;
        for (std::size_t j = n_; j-- > 0;)
            for (std::size_t len = 1; len <= longest_word && j + len <= n_; ++len)
                bwd_[j] = std::max(bwd_[j], word(j, len) + bwd_[j + len]);
        // The written text's best segmentation: the length of the word each character lies in.
        in_word_.assign(n_, 1);
        for (std::size_t j = n_; j > 0;) {
            const std::size_t len = seg_[j];
            for (std::size_t k = j - len; k < j; ++k) in_word_[k] = static_cast<std::uint8_t>(len);
            j -= len;
        }
    }

    std::size_t size() const { return n_; }
    std::uint16_t code(std::size_t k) const { return codes_[k]; }
    double word(std::size_t j, std::size_t len) const { return words_[j * longest_word + len - 1]; }
    bool is_word(std::size_t j, std::size_t len) const { return j + len <= n_ && len > 1 && word(j, len) != none; }
    double score() const { return fwd_[n_]; }
    std::size_t in_word(std::size_t k) const { return in_word_[k]; }

    struct Candidate {
        std::uint16_t code = 0;
        std::uint8_t kind = 0;    // as TypoTables::Alike
        std::uint8_t seen = 0;    // as TypoTables::Alike
        double score = none;      // the run's best score with it
        double word_logp = none;  // the word it forms there
        std::size_t word_begin = 0, word_length = 0;
    };

    // The candidates at k, each with the best score of the run when it stands there in a word of two or more.
    // Windows whose likeliest word cannot gain least_gain are not looked at.
    void candidates(std::size_t k, double least_gain, std::vector<Candidate>& out) const
    {
        out.clear();
        std::size_t alike_begin = 0, alike_end = 0;
        TypoTables::alike(codes_[k], alike_begin, alike_end);
        if (alike_begin == alike_end) return;
        for (std::size_t len = 2; len <= longest_word; ++len) {
            for (std::size_t a = k + 1 >= len ? k + 1 - len : 0; a <= k && a + len <= n_; ++a) {
                if (zeros_[a + len] != zeros_[a]) continue;
                // No word is likelier than certain: a window that cannot gain enough with one is not looked up.
                const double outside = fwd_[a] + bwd_[a + len];
                if (outside - fwd_[n_] < least_gain) continue;
                double likeliest = none;
                std::size_t f = 0, f_end = 0;
                if (!t_.fillers(key_of(&codes_[a], len) | (mask << (16 * (k - a))), f, f_end, likeliest)) continue;
                if (outside + likeliest - fwd_[n_] < least_gain) continue;
                // Both lists are ordered by code: walk them together.
                for (std::size_t al_at = alike_begin; al_at < alike_end && f < f_end; ++al_at) {
                    const auto al = TypoTables::alike_at(al_at);
                    if (f_end - f > 8) {
                        std::size_t lo = f, hi = f_end;
                        while (lo < hi) {
                            const std::size_t mid = (lo + hi) / 2;
                            if (TypoTables::filler(mid).code < al.code)
                                lo = mid + 1;
                            else
                                hi = mid;
                        }
                        f = lo;
                    } else {
                        while (f < f_end && TypoTables::filler(f).code < al.code) ++f;
                    }
                    if (f == f_end) break;
                    const auto filler = TypoTables::filler(f);
                    if (filler.code != al.code) continue;
                    const double s = outside + filler.logp;
                    auto it = std::find_if(out.begin(), out.end(), [&](const Candidate& c) { return c.code == al.code; });
                    if (it == out.end()) {
                        out.push_back({al.code, al.kind, al.seen});
                        it = out.end() - 1;
                    }
                    if (s > it->score) {
                        it->score = s;
                        it->word_logp = filler.logp;
                        it->word_begin = a;
                        it->word_length = len;
                    }
                }
            }
        }
        // A candidate that reads better as a character on its own forms no word worth having.
        const double alone_base = fwd_[k] + bwd_[k + 1];
        std::erase_if(out, [&](const Candidate& c) { return alone_base + t_.single(c.code) >= c.score; });
    }

private:
    const TypoTables& t_;
    std::size_t n_;
    std::vector<std::uint16_t>& codes_;
    std::vector<std::uint32_t>& zeros_;  // how many characters before each place have no code
    std::vector<double>& words_;
    std::vector<double>& fwd_;
    std::vector<double>& bwd_;
    std::vector<std::uint8_t>& seg_;
    std::vector<std::uint8_t>& in_word_;
};

// Characters not to touch: inside book titles, beside Latin letters or digits.
std::vector<bool> untouchable(std::u32string_view text)
{
    std::vector<bool> keep(text.size(), false);
    int titles = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'《') ++titles;
        if (titles > 0) keep[i] = true;
        if (c == U'》' && titles > 0) --titles;
        if (is_alnum_any_width(c)) {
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
    std::vector<bool> name;
    std::vector<TypoFinding> in_run, kept;
    const double least_gain = std::min({settings.sound_margin, settings.shape_margin, settings.sound_and_shape_margin,
                                        settings.reading_margin, settings.seen_margin});
    for (const auto& [begin, end] : runs_of(text, is_han, 2)) {
        if (keep.empty()) keep = untouchable(text);
        thread_local RunRoom room;
        const Run run(tables, room, text, begin, end);
        // Likely names: a surname, then one or two characters that make no word with it or each other.
        name.assign(run.size(), false);
        for (std::size_t s = 0; s + 1 < run.size(); ++s) {
            if (!tables.surname(run.code(s)) || run.is_word(s, 2) || run.is_word(s, 3)) continue;
            if (run.in_word(s + 1) > 1 && !(run.in_word(s + 1) == 2 && run.is_word(s + 1, 2))) continue;
            name[s] = name[s + 1] = true;
            if (s + 2 < run.size() && !run.is_word(s + 2, 2)) name[s + 2] = true;
        }
        in_run.clear();
        for (std::size_t k = 0; k < run.size(); ++k) {
            if (keep[begin + k] || name[k] || !run.code(k)) continue;
            run.candidates(k, least_gain, candidates);
            const Run::Candidate* best = nullptr;
            double best_gain = 0;
            for (const auto& c : candidates) {
                if (c.word_logp < settings.least_word_logp) continue;
                // Never a candidate that repeats its neighbour: 太大 is not a slip for 大大.
                if ((k > 0 && c.code == run.code(k - 1)) || (k + 1 < run.size() && c.code == run.code(k + 1)))
                    continue;
                int seen = c.seen;
                for (const auto& [wrong, right] : settings.not_counted)
                    if (wrong == text[begin + k] && right == char_of(c.code)) --seen;
                const bool habit = seen >= (c.kind ? settings.least_seen_alike : settings.least_seen_unlike);
                if (!c.kind && !habit) continue;
                constexpr std::uint8_t sound_and_shape = alike_sound | alike_shape;
                double margin = habit                                           ? settings.seen_margin
                                : (c.kind & sound_and_shape) == sound_and_shape ? settings.sound_and_shape_margin
                                : (c.kind & alike_sound)                        ? settings.sound_margin
                                : (c.kind & alike_shape)                        ? settings.shape_margin
                                                                                : settings.reading_margin;
                if (run.in_word(k) > 1) margin += settings.word_margin;
                const double gain = c.score - run.score();
                if (gain >= margin && (!best || gain - margin > best_gain)) {
                    best = &c;
                    best_gain = gain - margin;
                }
            }
            if (!best) continue;
            // A stretch written the same way twice in one paragraph, or often in the document, is meant so.
            const auto stretch = text.substr(begin + best->word_begin, best->word_length);
            if (text.find(stretch) != text.rfind(stretch)) continue;
            if (document && document->count(stretch) >= settings.house_term_repeats) continue;
            // A shared reading is a kind of sounding alike.
            const auto source = (best->kind & (alike_sound | alike_reading)) ? TypoFinding::Source::sound
                                : best->kind                                  ? TypoFinding::Source::shape
                                                                              : TypoFinding::Source::habit;
            in_run.push_back({begin + k, char_of(best->code), source, best->score - run.score()});
        }
        // Two neighbours cannot both be wrong by this measure: the likelier correction stands.
        kept.clear();
        for (const auto& f : in_run) {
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

}  // namespace checker
