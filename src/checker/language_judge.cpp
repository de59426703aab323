// The judge (language_judge.h). libime's headers come first: fcitx-utils must be read before any Qt header.
#include <libime/core/languagemodel.h>
#include <libime/core/lattice.h>

#include "checker/language_judge.h"

#include "checker/chars.h"
#include "checker/table_layout.h"
#include "checker/text_runs.h"
#include "platform/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_map>

namespace checker {

namespace lm_data {
#define CWX_LM_ARRAY(name)                 \
    extern const std::size_t name##_count; \
    extern const unsigned char name[];
#define CWX_LM_KEYED(name)    \
    CWX_LM_ARRAY(name##_starts) \
    CWX_LM_ARRAY(name##_keys)   \
    CWX_LM_ARRAY(name##_at)     \
    CWX_LM_ARRAY(name##_values)
CWX_LM_KEYED(readings)
CWX_LM_KEYED(words)
CWX_LM_KEYED(fillers)
CWX_LM_KEYED(likeliest)
CWX_LM_ARRAY(shape_at)
CWX_LM_ARRAY(shape_values)
CWX_LM_ARRAY(near_at)
CWX_LM_ARRAY(near_values)
CWX_LM_ARRAY(surname)
CWX_LM_ARRAY(simplified)
#undef CWX_LM_KEYED
#undef CWX_LM_ARRAY
}  // namespace lm_data

using namespace layout;

class LanguageModelFile {
public:
    explicit LanguageModelFile(std::shared_ptr<const libime::StaticLanguageModelFile> file) : file_(std::move(file)) {}
    const std::shared_ptr<const libime::StaticLanguageModelFile>& file() const { return file_; }

private:
    std::shared_ptr<const libime::StaticLanguageModelFile> file_;
};

namespace {

// A model state as the judge reads it (its score cache keys states by their context): the context's length at
// byte 16 and that many word numbers, 4 bytes each, from byte 0, as libime's trigram states are laid out.
constexpr std::size_t context_length_at = 16;

// Whether the model's states read so: none in the null state, one word after a first word.
bool states_read_as_laid_out(const std::shared_ptr<const libime::StaticLanguageModelFile>& file)
{
    const libime::LanguageModel lm(file);
    const libime::State none_yet = lm.nullState();
    const libime::WordNode first("的", lm.index("的"));
    libime::State after{};
    lm.score(none_yet, first, after);
    std::uint32_t last_word = 0;
    std::memcpy(&last_word, after.data(), 4);
    return none_yet[context_length_at] == 0 && after[context_length_at] == 1 && last_word == first.idx();
}

constexpr std::string_view unread_states = "its states are not laid out as the judge reads them";

}  // namespace

std::shared_ptr<const LanguageModelFile> load_model(const std::filesystem::path& file, std::string* why)
{
    // libime takes the name as UTF-8 (on Windows its KenLM opens it by the UTF-16 name).
    const std::u8string utf8 = file.u8string();
    const std::string name(utf8.begin(), utf8.end());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        if (why) *why = name + ": no such file";
        return nullptr;
    }
    try {
        auto model = std::make_shared<const libime::StaticLanguageModelFile>(name.c_str());
        if (!states_read_as_laid_out(model)) {
            if (why) *why = name + ": " + std::string(unread_states);
            return nullptr;
        }
        return std::make_shared<const LanguageModelFile>(std::move(model));
    } catch (const std::exception& e) {
        if (why) *why = name + ": " + e.what();
        return nullptr;
    }
}

#ifndef _WIN32
// (Windows finds its model beside the program: language_model_win.cpp.)
std::shared_ptr<const LanguageModelFile> installed_model(std::string* why)
{
    if (const char* named = std::getenv("CHENGWENXIA_LM_MODEL"); named && *named) return load_model(named, why);
    try {
        auto file = libime::DefaultLanguageModelResolver::instance().languageModelFileForLanguage("zh_CN");
        if (file && !states_read_as_laid_out(file)) {
            if (why) *why = "libime's zh_CN model: " + std::string(unread_states);
            return nullptr;
        }
        if (file) return std::make_shared<const LanguageModelFile>(std::move(file));
        if (why) *why = "libime has no zh_CN model";
    } catch (const std::exception& e) {
        if (why) *why = std::string("libime's zh_CN model cannot be loaded: ") + e.what();
    }
    return nullptr;
}
#endif

namespace {

constexpr double none = -std::numeric_limits<double>::infinity();

// How much likelier (log10) a word is after another than with no context for the two to make a pair the model knows.
constexpr double known_pair = 0.5;

// A keyed table carried in the program (checker/table_layout.h).
class Keyed {
public:
    Keyed(const unsigned char* starts, std::size_t start_count, const unsigned char* keys, const unsigned char* at,
          const unsigned char* values)
        : starts_(starts), keys_(keys), at_(at), values_(values), bits_(std::countr_zero(start_count - 1))
    {
    }
    // The range of the key's values, empty when it is not there.
    std::pair<std::uint32_t, std::uint32_t> find(std::uint64_t key) const
    {
        const std::size_t b = bucket_of(key, bits_);
        const auto end = element<std::uint32_t>(starts_, b + 1);
        for (auto i = element<std::uint32_t>(starts_, b); i < end; ++i) {
            const auto k = element<std::uint64_t>(keys_, i);
            if (k == key) return {element<std::uint32_t>(at_, i), element<std::uint32_t>(at_, i + 1)};
            if (k > key) break;
        }
        return {0, 0};
    }
    template <class T>
    T value(std::uint32_t i) const
    {
        return element<T>(values_, i);
    }

private:
    const unsigned char* starts_;
    const unsigned char* keys_;
    const unsigned char* at_;
    const unsigned char* values_;
    int bits_;
};

#define CWX_KEYED(name)                                                                                          \
    Keyed(lm_data::name##_starts, lm_data::name##_starts_count, lm_data::name##_keys, lm_data::name##_at, \
          lm_data::name##_values)
const Keyed& readings()
{
    static const Keyed t = CWX_KEYED(readings);
    return t;
}
const Keyed& words_by_reading()
{
    static const Keyed t = CWX_KEYED(words);
    return t;
}
const Keyed& fillers()
{
    static const Keyed t = CWX_KEYED(fillers);
    return t;
}
const Keyed& likeliest()
{
    static const Keyed t = CWX_KEYED(likeliest);
    return t;
}
#undef CWX_KEYED

bool is_surname(std::uint16_t code)
{
    return code && element<std::uint8_t>(lm_data::surname, code) != 0;
}

bool is_traditional(std::uint16_t code)
{
    return code && element<std::uint16_t>(lm_data::simplified, code) != 0;
}

std::uint16_t simplified_of(std::uint16_t code)
{
    const auto s = code ? element<std::uint16_t>(lm_data::simplified, code) : std::uint16_t{0};
    return s ? s : code;
}

bool is_word(const std::uint16_t* codes, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k)
        if (!codes[k]) return false;
    const auto [b, e] = readings().find(key_of(codes, n));
    return b != e;
}

// The characters the judge reads as words: Han characters but 〇, which the model's words do not hold.
bool is_judged_han(char32_t c)
{
    return is_han(c) && c != U'〇';
}

using platform::append_utf8;
using platform::utf8_of;

std::string marked(std::u32string_view s)
{
    return "「" + utf8_of(s) + "」";
}

// One-character words told apart only by their neighbours.
constexpr std::array<std::u32string_view, 5> function_groups = {U"的地得", U"在再", U"已以", U"那哪", U"做作"};

std::u32string_view function_group(char32_t c)
{
    // Asked of nearly every character: the groups' characters, ordered, for a binary search.
    constexpr std::size_t count = [] {
        std::size_t k = 0;
        for (const auto g : function_groups) k += g.size();
        return k;
    }();
    static constexpr auto members = [] {
        std::array<std::pair<char32_t, std::size_t>, count> m{};
        std::size_t k = 0;
        for (std::size_t g = 0; g < function_groups.size(); ++g)
            for (const char32_t x : function_groups[g]) m[k++] = {x, g};
        std::sort(m.begin(), m.end());
        return m;
    }();
    const auto it = std::lower_bound(members.begin(), members.end(), std::pair<char32_t, std::size_t>{c, 0});
    if (it == members.end() || it->first != c) return {};
    return function_groups[it->second];
}

// Accepted variants: never a slip for each other (其它 beside 其他, 帐 beside 账, 薰洗 beside 熏洗, 化淤 beside 化瘀).
bool accepted_variant(char32_t written, char32_t candidate)
{
    constexpr std::array<std::pair<char32_t, char32_t>, 7> pairs = {
        {{U'它', U'他'}, {U'帐', U'账'}, {U'账', U'帐'}, {U'薰', U'熏'}, {U'熏', U'薰'}, {U'淤', U'瘀'}, {U'瘀', U'淤'}}};
    return std::find(pairs.begin(), pairs.end(), std::pair{written, candidate}) != pairs.end();
}

}  // namespace

bool is_count(std::u32string_view text, std::size_t at, const WordList& dictionary)
{
    if (at + 1 >= text.size() || !is_chinese_numeral(text[at])) return false;
    if (!one_of(U"个片粒颗次遍回天年月日周岁位名件条张本块元角斤克米层种类项步支瓶盒袋份套台辆只头匹把双对倍秒根滴杯碗顿趟",
                text[at + 1]))
        return false;
    return !(dictionary && at + 2 < text.size() && is_han(text[at + 2]) && dictionary(text.substr(at + 1, 2)));
}

struct LanguageJudge::Impl {
    std::shared_ptr<const LanguageModelFile> file;
    libime::LanguageModel lm;
    JudgeSettings settings;
    WordList dictionary;  // the larger dictionary, when given
    libime::State null_state{};

    struct Word {
        libime::WordNode node;
        bool known;                  // a word of the dictionary the model knows
        mutable double alone = none;  // its score with no context, once asked for
    };
    // Words by key, with the model's number for them: the model's own look-up is slow next to its scoring.
    // Only single characters and words of the dictionary get an entry (kept in a deque, so they never move); a
    // stretch that is no word is remembered as not_a_word. The keys sit in a flat open-addressed table (key 0,
    // which needs a zero code, never enters it).
    std::deque<Word> word_store;
    struct Slot {
        std::uint64_t key = 0;
        const Word* word = nullptr;
    };
    std::vector<Slot> slots;
    std::size_t slots_used = 0;
    int slot_bits = 10;
    Word unknown_word{libime::WordNode("\xE2\x96\xA1", libime::InvalidWordIndex), false};
    Word not_a_word{libime::WordNode("", libime::InvalidWordIndex), false};

    // The characters alike to each character, with how they are alike.
    struct Alike {
        std::uint16_t code;
        SlipKind kind;
        bool near;  // alike in sound only by the confusion sets, not by a shared reading
    };
    // Those that may stand for a character, in the order they are tried; the same ordered by code; and for each,
    // the place that last found it completing a word there (its mark) and which word.
    struct AlikeList {
        std::vector<Alike> tried;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> by_code;
        std::vector<std::uint32_t> mark;
        std::vector<std::uint8_t> word;
        // The place of each in `tried` by code, open-addressed: code << 16 | place + 1, 0 where none. Kept sparse
        // (an eighth full): most characters asked about are not in the list, and are told so at the first slot.
        std::vector<std::uint32_t> places;
        std::size_t place_of(std::uint16_t code) const
        {
            const std::size_t last = places.size() - 1;
            for (std::size_t i = ((code * 0x9E3779B1u) >> 16) & last;; i = (i + 1) & last) {
                if (places[i] == 0) return tried.size();
                if (places[i] >> 16 == code) return (places[i] & 0xFFFF) - 1;
            }
        }
    };
    std::unordered_map<std::uint16_t, AlikeList> alike;
    std::vector<std::uint32_t> listed = std::vector<std::uint32_t>(code_count);  // the list a character went to
    std::uint32_t lists_made = 0;
    std::vector<std::size_t> formed_at;
    std::uint32_t marks = 0;
    std::uint32_t next_mark()
    {
        if (++marks == 0) {
            for (auto& [w, list] : alike) std::fill(list.mark.begin(), list.mark.end(), 0);
            marks = 1;
        }
        return marks;
    }

    Impl(std::shared_ptr<const LanguageModelFile> f, JudgeSettings s)
        : file(std::move(f)), lm(file->file()), settings(s)
    {
        unknown_word.node = libime::WordNode("\xE2\x96\xA1", lm.unknown());
        null_state = lm.nullState();
        slots.assign(std::size_t{1} << slot_bits, Slot{});
    }

    // The model's scores of words after states, remembered in a small direct-mapped table: the trials at one place
    // score the same words after the same states again and again. A state is the model's context: its length
    // (byte 16) and that many word numbers (4 bytes each, from byte 0); the rest of its bytes follow from those
    // or are left as they were (words past the length, padding), so they are neither hashed nor compared.
    struct Scored {
        const Word* word = nullptr;
        std::uint64_t words = 0;
        unsigned char length = 0xFF;
        libime::State out{};
        float score = 0;
    };
    static constexpr int scored_bits = 16;
    std::vector<Scored> scored = std::vector<Scored>(std::size_t{1} << scored_bits);


    float score(const libime::State& in, const Word& w, libime::State& out)
    {
        std::uint64_t words;
        std::memcpy(&words, in.data(), 8);
        const auto length = static_cast<unsigned char>(in[context_length_at]);
        static constexpr std::array<std::uint64_t, 3> kept = {0, 0xFFFFFFFFu, ~std::uint64_t{0}};
        words &= kept[std::min<unsigned>(length, 2)];
        Scored& e = scored[bucket_of((words + length) ^ reinterpret_cast<std::uintptr_t>(&w), scored_bits)];
        if (e.word == &w && e.words == words && e.length == length) {
            out = e.out;
            return e.score;
        }
        e.word = &w;
        e.words = words;
        e.length = length;
        e.score = lm.score(in, w.node, out);
        e.out = out;
        return e.score;
    }

    // The slot of a key: where it is, or the empty one where it would go.
    std::size_t slot_of(std::uint64_t key) const
    {
        const std::size_t last = slots.size() - 1;
        for (std::size_t i = bucket_of(key, slot_bits);; i = (i + 1) & last)
            if (slots[i].key == key || slots[i].key == 0) return i;
    }

    void remember(std::uint64_t key, const Word* w)
    {
        if ((slots_used + 1) * 4 > slots.size() * 3) {
            std::vector<Slot> old(std::size_t{1} << ++slot_bits);
            old.swap(slots);
            for (const Slot& o : old)
                if (o.key) slots[slot_of(o.key)] = o;
        }
        slots[slot_of(key)] = {key, w};
        ++slots_used;
    }

    // Asked for every word of every trial: the key is made in one pass and a remembered word found in place.
    const Word& word(const std::uint16_t* codes, std::size_t n)
    {
        std::uint64_t key = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (!codes[k]) return unknown_word;
            key |= static_cast<std::uint64_t>(codes[k]) << (16 * k);
        }
        return word_by_key(codes, n, key);
    }

    // The same when the key of codes (none of them zero) is known.
    const Word& word_by_key(const std::uint16_t* codes, std::size_t n, std::uint64_t key)
    {
        const std::size_t last = slots.size() - 1;
        for (std::size_t i = bucket_of(key, slot_bits);; i = (i + 1) & last) {
            if (slots[i].key == key) return *slots[i].word;
            if (slots[i].key == 0) return new_word(codes, n, key);
        }
    }

    [[gnu::noinline]] const Word& new_word(const std::uint16_t* codes, std::size_t n, std::uint64_t key)
    {
        if (n > 1 && !is_word(codes, n)) {
            remember(key, &not_a_word);
            return not_a_word;
        }
        std::string utf8;
        for (std::size_t k = 0; k < n; ++k) append_utf8(utf8, char_of(codes[k]));
        const auto index = lm.index(utf8);
        const bool known = n > 1 && index != lm.unknown();
        const Word& w = word_store.emplace_back(Word{libime::WordNode(utf8, index), known});
        remember(key, &w);
        return w;
    }

    double alone(const std::uint16_t* codes, std::size_t n)
    {
        const Word& w = word(codes, n);
        if (w.alone == none) {
            libime::State out;
            w.alone = score(null_state, w, out);
        }
        return w.alone;
    }

    // Whether the model knows the stretch as a word of two or more characters.
    bool known_word(const std::uint16_t* codes, std::size_t n) { return n > 1 && word(codes, n).known; }

    AlikeList& alike_to(std::uint16_t w)
    {
        auto [it, fresh] = alike.try_emplace(w);
        if (!fresh) return it->second;
        std::vector<Alike> list;
        const std::uint32_t stamp = ++lists_made;
        const auto add = [&](std::uint16_t c, SlipKind kind, bool near) {
            if (c == w || !c || is_traditional(c) || listed[c] == stamp) return;
            listed[c] = stamp;
            list.push_back({c, kind, near});
        };
        const auto [rb, re] = readings().find(w);
        for (auto r = rb; r < re; ++r) {
            const auto [wb, we] = words_by_reading().find(readings().value<std::uint64_t>(r));
            for (auto q = wb; q < we; ++q) {
                const auto key = words_by_reading().value<std::uint64_t>(q);
                if (key < 0x10000) add(static_cast<std::uint16_t>(key), SlipKind::sound, false);
            }
        }
        for (const auto* table : {lm_data::shape_at, lm_data::near_at}) {
            const bool shape = table == lm_data::shape_at;
            const unsigned char* values = shape ? lm_data::shape_values : lm_data::near_values;
            const auto b = element<std::uint32_t>(table, w), e = element<std::uint32_t>(table, w + 1u);
            for (auto i = b; i < e; ++i)
                add(element<std::uint16_t>(values, i), shape ? SlipKind::shape : SlipKind::sound, !shape);
        }
        // Never tried: an accepted variant, a traditional or simplified form of the character, a one-character
        // word told apart by its neighbours.
        AlikeList& kept = it->second;
        for (const Alike& al : list) {
            const char32_t c = char_of(al.code);
            if (accepted_variant(char_of(w), c) || simplified_of(al.code) == w || simplified_of(w) == al.code) continue;
            if (!function_group(c).empty()) continue;
            kept.by_code.push_back({al.code, static_cast<std::uint16_t>(kept.tried.size())});
            kept.tried.push_back(al);
        }
        std::sort(kept.by_code.begin(), kept.by_code.end());
        kept.places.assign(std::bit_ceil(8 * kept.tried.size() + 1), 0);
        for (const auto& [code, place] : kept.by_code) {
            const std::size_t last = kept.places.size() - 1;
            std::size_t i = ((code * 0x9E3779B1u) >> 16) & last;
            while (kept.places[i]) i = (i + 1) & last;
            kept.places[i] = static_cast<std::uint32_t>(code) << 16 | (place + 1u);
        }
        kept.mark.assign(kept.tried.size(), 0);
        kept.word.assign(kept.tried.size(), 0);
        return kept;
    }

    // The likeliest reading of codes as words: its log10 score and, when asked, the length of each character's word.
    double best(const std::uint16_t* codes, std::size_t n, std::vector<std::uint8_t>* lengths = nullptr)
    {
        return best(n, [&](std::size_t i, std::size_t len) -> const Word& { return word(codes + i, len); }, lengths);
    }

    // best()'s working room, kept from call to call.
    std::vector<double> best_score;
    std::vector<libime::State> best_state;
    std::vector<std::uint8_t> best_back;

    // The best scores and model states of a text's first characters: each position's from the ones before it.
    struct Prefix {
        std::vector<double> score;
        std::vector<libime::State> state;
    };

    // Extends p to the first `upto` characters, the words looked up by word_at(start, length).
    template <class WordAt>
    void extend(Prefix& p, std::size_t upto, WordAt&& word_at)
    {
        if (p.score.empty()) {
            p.score.push_back(0);
            p.state.push_back(null_state);
        }
        for (std::size_t j = p.score.size(); j <= upto; ++j) {
            double top = none;
            libime::State top_state{};
            for (std::size_t len = 1; len <= longest_word && len <= j; ++len) {
                const std::size_t i = j - len;
                const Word& w = word_at(i, len);
                if (len > 1 && !w.known) continue;
                libime::State out;
                const double s = p.score[i] + score(p.state[i], w, out);
                if (s > top) {
                    top = s;
                    top_state = out;
                }
            }
            p.score.push_back(top);
            p.state.push_back(top_state);
        }
    }

    // The best score of a trial text of n characters that reads as written before `changed` (the best scores and
    // states of its first characters in `same`) and from `after` on (the words starting there are the written
    // text's: written_at(start, length)). Only the words touching the change are looked up. `coded`: every
    // character of the trial has a code (mostly so), and no key needs to be checked for one without. The trials
    // are many and short: their room is on the stack, unless one is longer than any window.
    template <class WrittenAt>
    double trial_best(const std::uint16_t* trial, std::size_t n, const Prefix& same, std::size_t changed,
                      std::size_t after, bool coded, WrittenAt&& written_at)
    {
        constexpr std::size_t room = 48, starts = longest_word + 2;
        // The places a word reaching past the change may start at: the prefix's last few, and the change's own.
        const std::size_t first = changed + 1 - std::min(changed + 1, longest_word);
        if (n >= room || same.score.size() <= changed || after > first + starts)
            return best(n, [&](std::size_t q, std::size_t len) -> const Word& {
                return q >= after ? written_at(q, len) : word(trial + q, len);
            }, nullptr, &same, changed);
        std::array<double, room> score;
        std::array<libime::State, room> state;
        for (std::size_t i = first; i <= changed; ++i) {
            score[i] = same.score[i];
            state[i] = same.state[i];
        }
        // The keys of the words starting there, each made from the one a character shorter (0: a character
        // without a code).
        std::array<std::array<std::uint64_t, longest_word>, starts> keys;
        for (std::size_t i = first; i < after; ++i) {
            std::uint64_t key = 0;
            const std::size_t longest = std::min(longest_word, n - i);
            if (coded) {
                for (std::size_t len = 0; len < longest; ++len) {
                    key |= static_cast<std::uint64_t>(trial[i + len]) << (16 * len);
                    keys[i - first][len] = key;
                }
                continue;
            }
            for (std::size_t len = 0; len < longest; ++len) {
                const std::uint16_t c = trial[i + len];
                key = c ? key | static_cast<std::uint64_t>(c) << (16 * len) : 0;
                keys[i - first][len] = key;
                if (!c) {
                    while (++len < longest) keys[i - first][len] = 0;
                    break;
                }
            }
        }
        for (std::size_t j = changed + 1; j <= n; ++j) {
            double top = none;
            for (std::size_t len = 1; len <= longest_word && len <= j; ++len) {
                const std::size_t i = j - len;
                const std::uint64_t key = i >= after ? 0 : keys[i - first][len - 1];
                const Word& w = i >= after ? written_at(i, len) : key ? word_by_key(trial + i, len, key) : unknown_word;
                if (len > 1 && !w.known) continue;
                libime::State out;
                const double s = score[i] + this->score(state[i], w, out);
                if (s > top) {
                    top = s;
                    state[j] = out;
                }
            }
            score[j] = top;
        }
        return score[n];
    }

    // The same with the words looked up by word_at(start, length). When `known` is given, the text's first
    // `known_upto` characters read as the ones it was made from, so their best scores and states are taken from it.
    template <class WordAt>
    double best(std::size_t n, WordAt&& word_at, std::vector<std::uint8_t>* lengths = nullptr,
                const Prefix* known = nullptr, std::size_t known_upto = 0)
    {
        auto& score = best_score;
        auto& state = best_state;
        auto& back = best_back;
        if (score.size() < n + 1) {
            score.resize(n + 1);
            state.resize(n + 1);
            back.resize(n + 1);
        }
        for (std::size_t j = 0; j <= n; ++j) {
            score[j] = none;
            back[j] = 0;
        }
        score[0] = 0;
        state[0] = null_state;
        std::size_t from = 1;
        if (known) {
            from = std::min({known->score.size(), known_upto + 1, n + 1});
            std::copy_n(known->score.begin(), from, score.begin());
            std::copy_n(known->state.begin(), from, state.begin());
        }
        for (std::size_t j = from; j <= n; ++j)
            for (std::size_t len = 1; len <= longest_word && len <= j; ++len) {
                const std::size_t i = j - len;
                const Word& w = word_at(i, len);
                if (len > 1 && !w.known) continue;
                libime::State out;
                const double s = score[i] + this->score(state[i], w, out);
                if (s > score[j]) {
                    score[j] = s;
                    state[j] = out;
                    back[j] = static_cast<std::uint8_t>(len);
                }
            }
        if (lengths) {
            lengths->assign(n, 1);
            for (std::size_t j = n; j > 0;) {
                const std::size_t len = back[j];
                for (std::size_t k = j - len; k < j; ++k) (*lengths)[k] = static_cast<std::uint8_t>(len);
                j -= len;
            }
        }
        return score[n];
    }
};

LanguageJudge::LanguageJudge(std::shared_ptr<const LanguageModelFile> model, JudgeSettings settings, WordList dictionary)
    : d_(std::make_unique<Impl>(std::move(model), settings))
{
    d_->dictionary = std::move(dictionary);
}

LanguageJudge::~LanguageJudge() = default;

const JudgeSettings& LanguageJudge::settings() const
{
    return d_->settings;
}

void LanguageJudge::set_settings(const JudgeSettings& settings)
{
    d_->settings = settings;
}

double LanguageJudge::score(std::u32string_view text)
{
    std::vector<std::uint16_t> codes;
    for (const char32_t c : text) codes.push_back(code_of(c));
    return d_->best(codes.data(), codes.size());
}

namespace {

// Characters not to touch: inside 《》 and quotations, beside Latin letters or digits.
void untouchable(std::u32string_view text, std::vector<char>& keep)
{
    keep.assign(text.size(), false);
    int titles = 0, quotes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'《') ++titles;
        if (c == U'“' || c == U'「' || c == U'『' || c == U'‘') ++quotes;
        if (titles > 0 || quotes > 0) keep[i] = true;
        if (c == U'》' && titles > 0) --titles;
        if ((c == U'”' || c == U'」' || c == U'』' || c == U'’') && quotes > 0) --quotes;
        if (is_alnum_any_width(c)) {
            keep[i] = true;
            if (i > 0) keep[i - 1] = true;
            if (i + 1 < text.size()) keep[i + 1] = true;
        }
    }
    // Straight double quotation marks: every other one opens.
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') open = !open;
        if (open) keep[i] = true;
    }
    // A middle dot joins the parts of a foreign name (迈克尔·德怀尔, 约・哈因斯): the characters either side of
    // one, a part's length at most, are its name.
    constexpr std::size_t name_part = 3;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_middle_dot(text[i])) continue;
        for (std::size_t q = i; q > 0 && i - q < name_part && is_judged_han(text[q - 1]); --q) keep[q - 1] = true;
        for (std::size_t q = i + 1; q < text.size() && q - i <= name_part && is_judged_han(text[q]); ++q) keep[q] = true;
    }
}

struct Candidate {
    std::size_t begin, end;   // the written stretch replaced, in the run
    // What it reads instead: at most two characters, held in place (candidates are many, and copied).
    struct Replacement {
        std::array<char32_t, 2> c{};
        std::size_t n = 0;
        Replacement() = default;
        Replacement(char32_t one) : c{one, 0}, n(1) {}
        Replacement(char32_t one, char32_t two) : c{one, two}, n(2) {}
        std::size_t size() const { return n; }
        const char32_t* begin() const { return c.data(); }
        const char32_t* end() const { return c.data() + n; }
        operator std::u32string_view() const { return {c.data(), n}; }
    } replacement;
    SlipKind kind;
    double least;             // the gain it needs
    std::size_t word_begin, word_end;  // the word it forms, in the run's candidate text coordinates of the written text
    bool lone = false;        // a character taken out that makes no word: it must also beat taking out a neighbour
    bool across = false;      // one whose neighbours join no word but read well side by side: by a wider margin
};

}  // namespace

std::vector<Slip> LanguageJudge::find(std::u32string_view text, const StretchCount& document)
{
    Impl& d = *d_;
    const JudgeSettings& s = d.settings;
    std::vector<Slip> found;
    std::vector<char> keep, hold, named, body, rare, in_common, in_word_after;
    std::vector<std::uint16_t> codes, trial;
    std::vector<std::uint8_t> lengths;
    const Keyed& filler_table = fillers();
    for (const auto& bounds : runs_of(text, is_judged_han, 2)) {
        // Named, not bound: the judge's lambdas capture them.
        const std::size_t run = bounds.first, end = bounds.second;
        const std::size_t n = end - run;
        if (keep.empty()) untouchable(text, keep);
        codes.assign(n, 0);
        for (std::size_t k = 0; k < n; ++k) codes[k] = code_of(text[run + k]);
        // The words of the written run, looked up once: a trial looks up only the words its change touches.
        // The run's working vectors keep their room from run to run and call to call.
        // Their keys too (0: a character without a code among them).
        thread_local std::vector<const Impl::Word*> written_words;
        thread_local std::vector<std::uint64_t> written_keys;
        written_words.assign(n * longest_word, nullptr);
        written_keys.assign(n * longest_word, 0);
        for (std::size_t a = 0; a < n; ++a) {
            std::uint64_t key = 0;
            for (std::size_t len = 1; len <= longest_word && a + len <= n; ++len) {
                const std::uint16_t c = codes[a + len - 1];
                if (!c) {
                    for (; len <= longest_word && a + len <= n; ++len)
                        written_words[a * longest_word + len - 1] = &d.unknown_word;
                    break;
                }
                key |= static_cast<std::uint64_t>(c) << (16 * (len - 1));
                written_keys[a * longest_word + len - 1] = key;
                written_words[a * longest_word + len - 1] = &d.word_by_key(&codes[a], len, key);
            }
        }
        d.best(n, [&](std::size_t a, std::size_t len) -> const Impl::Word& {
            return *written_words[a * longest_word + len - 1];
        }, &lengths);
        // Whether the model knows the written stretch [a, a+len) as a word (asked often: the words are at hand).
        const auto word_at = [&](std::size_t a, std::size_t len) {
            return len > 1 && len <= longest_word && a + len <= n && written_words[a * longest_word + len - 1]->known;
        };

        // Text in traditional characters follows other words: it is not judged.
        if (std::any_of(codes.begin(), codes.end(), is_traditional)) continue;
        // Likely names: a surname, then one or two characters that make no word with it or each other.
        hold.assign(n, false);
        named.assign(n, false);
        body.assign(n, false);
        for (std::size_t k = 0; k < n; ++k) hold[k] = keep[run + k] || !codes[k];
        // Places: the two characters before 镇, 乡, 村, 街 or 区 name one (湾沚镇, 珞南街, 开州区).
        for (std::size_t k = 1; k < n; ++k)
            if (std::u32string_view(U"镇乡村街区").find(text[run + k]) != std::u32string_view::npos)
                for (std::size_t q = k >= 2 ? k - 2 : 0; q < k; ++q) hold[q] = true;
        // Bodies: the two characters before 局, 委, 办, 厅 or 署 ending a name, with the level before them, often
        // abbreviate it (市住建局, 县教体局, 省卫健委): nothing is added, removed or paired there, while a substitution
        // is judged as anywhere else (国家统计局 for 国家铳计局). Not before a word those begin (局部, 办公室).
        for (std::size_t k = 2; k < n; ++k) {
            if (std::u32string_view(U"局委办厅署").find(text[run + k]) == std::u32string_view::npos || word_at(k, 2) ||
                word_at(k, 3))
                continue;
            std::size_t from = k - 2;
            if (from > 0 && std::u32string_view(U"省市县区乡镇").find(text[run + from - 1]) != std::u32string_view::npos)
                --from;
            for (std::size_t q = from; q < k; ++q) {
                body[q] = body[q] || !hold[q];
                hold[q] = true;
            }
        }
        // Rare characters mostly write names and terms (托吡酯, 氟哌酸): no character is added, removed or paired
        // beside one.
        rare.assign(n, false);
        for (std::size_t k = 0; k < n; ++k) rare[k] = !codes[k] || d.alone(&codes[k], 1) < s.rare;
        const auto near_rare = [&](std::size_t b, std::size_t e) {
            for (std::size_t q = b > 0 ? b - 1 : 0; q < std::min(n, e + 1); ++q)
                if (rare[q]) return true;
            return false;
        };
        // A surname closing a word of the likeliest reading, or repeating the close of one, starts no name there
        // (字段段, 允许有有).
        in_word_after.assign(n, false);
        for (std::size_t j = 0; j < n;) {
            const std::size_t len = std::max<std::size_t>(lengths[j], 1);
            for (std::size_t q = j + 1; q < j + len && q < n; ++q) in_word_after[q] = true;
            j += len;
        }
        for (std::size_t k = 0; k + 1 < n; ++k) {
            if (!is_surname(codes[k]) || in_word_after[k] || word_at(k, 2) || word_at(k, 3)) continue;
            if (k > 0 && codes[k] == codes[k - 1] && in_word_after[k - 1]) continue;
            // Nor one followed by a particle, preposition or conjunction, which no given name begins with (程这序 is
            // no name 程这, 可以治俞的 no name 俞的).
            if (std::u32string_view(U"的了着过是在和与或也都就而及把被对从向为以于个这那").find(text[run + k + 1]) !=
                std::u32string_view::npos)
                continue;
            if (lengths[k + 1] > 1 && !(lengths[k + 1] == 2 && word_at(k + 1, 2))) continue;
            for (std::size_t q = k; q < k + 2; ++q) named[q] = named[q] || !hold[q];
            hold[k] = hold[k + 1] = true;
            if (k + 2 < n && !word_at(k + 2, 2)) {
                named[k + 2] = named[k + 2] || !hold[k + 2];
                hold[k + 2] = true;
            }
        }

        // The trials' replacements all have codes: they have a character without one only where the run has.
        const bool coded = std::find(codes.begin(), codes.end(), std::uint16_t{0}) == codes.end();
        // The written text's best scores from each window start on, as far as a window has asked.
        thread_local std::vector<Impl::Prefix> from;
        if (from.size() < n) from.resize(n);
        for (std::size_t a = 0; a < n; ++a) {
            from[a].score.clear();
            from[a].state.clear();
        }
        const auto written_from = [&](std::size_t a, std::size_t upto) -> const Impl::Prefix& {
            d.extend(from[a], upto, [&](std::size_t q, std::size_t len) -> const Impl::Word& {
                return *written_words[(a + q) * longest_word + len - 1];
            });
            return from[a];
        };
        // The window's score as written, by its bounds.
        const auto written_score = [&](std::size_t a, std::size_t b) { return written_from(a, b - a).score[b - a]; };
        const auto gain_in = [&](const Candidate& c, std::size_t radius) {
            const std::size_t a = c.begin > radius ? c.begin - radius : 0;
            const std::size_t b = std::min(n, c.end + radius);
            trial.assign(codes.begin() + static_cast<std::ptrdiff_t>(a), codes.begin() + static_cast<std::ptrdiff_t>(c.begin));
            for (const char32_t r : c.replacement) trial.push_back(code_of(r));
            trial.insert(trial.end(), codes.begin() + static_cast<std::ptrdiff_t>(c.end), codes.begin() + static_cast<std::ptrdiff_t>(b));
            // Trial positions before `changed` and from `after` on are the written text's, shifted by `shift`.
            const std::size_t changed = c.begin - a, after = changed + c.replacement.size();
            const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(c.end) - static_cast<std::ptrdiff_t>(c.begin) -
                                         static_cast<std::ptrdiff_t>(c.replacement.size());
            // Up to the change the trial reads as written.
            const Impl::Prefix& same = written_from(a, changed);
            const double with = d.trial_best(trial.data(), trial.size(), same, changed, after, coded,
                                             [&](std::size_t q, std::size_t len) -> const Impl::Word& {
                return *written_words[(a + q + shift) * longest_word + len - 1];
            });
            return with - written_score(a, b);
        };
        // A narrow window first: a candidate far from its bar there is not looked at more closely.
        // A doubling is screened more loosely: it often reads well in a narrow window (工作区区文件 as 区区).
        const auto gain_of = [&](const Candidate& c) {
            const bool doubling = c.kind == SlipKind::extra && c.begin > 0 && codes[c.begin] == codes[c.begin - 1];
            const double narrow = gain_in(c, 2);
            if (narrow < c.least - s.screen - (doubling ? s.screen : 0)) return narrow;
            return gain_in(c, s.radius);
        };

        thread_local std::vector<Candidate> candidates;
        candidates.clear();
        // A character inside a common word as written is left as it is: slips mostly make no word.
        in_common.assign(n, false);
        for (std::size_t j = 0; j < n;) {
            const std::size_t len = std::max<std::size_t>(lengths[j], 1);
            if (len > 1 && d.alone(&codes[j], len) > s.common_word)
                for (std::size_t q = j; q < j + len; ++q) in_common[q] = true;
            j += len;
        }
        // Substitutions of one character: a character alike that forms a word with its neighbours.
        for (std::size_t k = 0; k < n; ++k) {
            // A likely name is judged too, unless the character is rare (拉莫三嗪); a common word with a higher bar.
            const double more = (named[k] ? s.name_more : 0) + (in_common[k] ? s.common_more : 0);
            if ((hold[k] && !named[k] && !body[k]) || (named[k] && rare[k]) || !std::isfinite(more)) continue;
            const std::uint16_t w = codes[k];
            const char32_t wc = text[run + k];
            const double in_word = (lengths[k] > 1 ? s.in_word : 0) + more;
            if (const auto group = function_group(wc); !group.empty()) {
                for (const char32_t c : group)
                    if (c != wc) candidates.push_back({k, k + 1, {c}, SlipKind::function,
                                                       s.function + in_word, k, k + 1});
                continue;
            }
            // A character repeated in a parallel stretch is meant so: 党章党规, 引才引智.
            if ((k >= 2 && codes[k - 2] == w && codes[k - 1] != w) || (k + 2 < n && codes[k + 2] == w && codes[k + 1] != w))
                continue;
            // The words the place may stand in, each with the characters that complete it (ordered by code).
            struct Range {
                std::uint32_t b, e;
                std::size_t wb, we;
            };
            std::array<Range, 9> ranges;
            std::size_t range_count = 0;
            for (std::size_t len = 2; len <= longest_word; ++len)
                for (std::size_t a = k + 1 >= len ? k + 1 - len : 0; a <= k && a + len <= n; ++a) {
                    bool all = true;
                    for (std::size_t m = a; m < a + len; ++m) all = all && codes[m];
                    if (!all) continue;
                    const auto [fb, fe] = filler_table.find(key_of(&codes[a], len) | (mask << (16 * (k - a))));
                    if (fb != fe) ranges[range_count++] = {fb, fe, a, a + len};
                }
            if (range_count == 0) continue;
            // The longest word each alike character completes there: both lists are ordered by code, the shorter
            // is looked up in the longer; a longer word marks it last.
            auto& alike = d.alike_to(w);
            const std::uint32_t mark = d.next_mark();
            const auto& by_code = alike.by_code;
            auto& formed_at = d.formed_at;  // the places marked, each once
            formed_at.clear();
            const auto form = [&](std::size_t place, std::size_t r) {
                if (alike.mark[place] != mark) formed_at.push_back(place);
                alike.mark[place] = mark;
                alike.word[place] = static_cast<std::uint8_t>(r);
            };
            for (std::size_t r = 0; r < range_count; ++r) {
                const auto [fb, fe] = std::pair{ranges[r].b, ranges[r].e};
                // A look-up in the small table of places costs about a quarter of a binary search.
                if (fe - fb <= 4 * by_code.size()) {
                    for (auto f = fb; f < fe; ++f)
                        if (const std::size_t place = alike.place_of(filler_table.value<std::uint16_t>(f));
                            place < alike.tried.size())
                            form(place, r);
                    continue;
                }
                std::uint32_t from = fb;
                for (const auto& [code, place] : by_code) {
                    std::uint32_t lo = from, hi = fe;
                    while (lo < hi) {
                        const std::uint32_t mid = (lo + hi) / 2;
                        if (filler_table.value<std::uint16_t>(mid) < code)
                            lo = mid + 1;
                        else
                            hi = mid;
                    }
                    if (lo == fe) break;
                    if (filler_table.value<std::uint16_t>(lo) == code) form(place, r);
                    from = lo;
                }
            }
            const bool counted = is_count(text, run + k, d.dictionary);
            // A written character common on its own is a slip more often than an uncommon one, which more often
            // writes a term the model does not know.
            const double written = d.alone(&codes[k], 1);
            // Names are written in common characters: no less is needed there.
            const double by_written = written > s.common_char   ? (named[k] ? 0 : -s.char_step)
                                      : written < s.uncommon_char ? s.char_step
                                                                  : 0;
            // Each alike character that forms a word with its neighbours, with the longest such word, in the order
            // they are tried.
            std::sort(formed_at.begin(), formed_at.end());
            for (const std::size_t place : formed_at) {
                const Impl::Alike& al = alike.tried[place];
                const Range& formed = ranges[alike.word[place]];
                const std::size_t wb = formed.wb, we = formed.we;
                const char32_t c = char_of(al.code);
                // Never a candidate that repeats its neighbour: 太大 is not a slip for 大大.
                if ((k > 0 && al.code == codes[k - 1]) || (k + 1 < n && al.code == codes[k + 1])) continue;
                // A number before a measure word is a count, which the text alone cannot tell (服用二片, 三个).
                if (counted && is_chinese_numeral(c)) continue;
                const double least = al.kind == SlipKind::shape ? s.shape : al.near ? s.sound + s.near : s.sound;
                candidates.push_back({k, k + 1, {c}, al.kind, least + in_word + by_written, wb, we});
            }
        }
        // Two neighbours read alike as another word: both slipped.
        for (std::size_t k = 0; k + 1 < n; ++k) {
            if (hold[k] || hold[k + 1] || (lengths[k] > 1 && lengths[k] == lengths[k + 1] && word_at(k, 2))) continue;
            if (codes[k] == codes[k + 1] || near_rare(k, k + 2)) continue;  // a reduplication, or a term
            const auto [ab, ae] = readings().find(codes[k]);
            const auto [bb, be] = readings().find(codes[k + 1]);
            for (auto x = ab; x < ae; ++x)
                for (auto y = bb; y < be; ++y) {
                    const std::uint64_t reading =
                        readings().value<std::uint64_t>(x) | (readings().value<std::uint64_t>(y) << 16);
                    const auto [wb, we] = words_by_reading().find(reading);
                    for (auto q = wb; q < we; ++q) {
                        const auto key = words_by_reading().value<std::uint64_t>(q);
                        const auto c0 = static_cast<std::uint16_t>(key & 0xFFFF);
                        const auto c1 = static_cast<std::uint16_t>(key >> 16);
                        if (c0 == codes[k] || c1 == codes[k + 1] || !c1) continue;
                        if (is_traditional(c0) || is_traditional(c1)) continue;
                        candidates.push_back({k, k + 2, {char_of(c0), char_of(c1)}, SlipKind::pair,
                                              s.pair, k, k + 2});
                    }
                }
        }
        // A character left out: one that makes a word with a neighbour standing alone.
        for (std::size_t g = std::isfinite(s.missing) ? 1 : n; g < n; ++g) {
            if (hold[g - 1] || hold[g] || near_rare(g, g)) continue;
            const bool left_alone = lengths[g - 1] == 1, right_alone = lengths[g] == 1;
            if (!left_alone && !right_alone) continue;
            // Where the written text reads well across the gap, nothing is missing: the cheap test first.
            if (written_score(g >= 2 ? g - 2 : 0, std::min(n, g + 2)) > s.fluent) continue;
            thread_local std::vector<std::pair<std::uint16_t, std::pair<std::size_t, std::size_t>>> options;
            const auto consider = [&](std::size_t a, std::size_t len, std::size_t at) {
                // The words codes[a, a+len) makes with a character inserted before position `at` of it.
                if (a + len > n) return;
                std::uint16_t word[longest_word];
                std::size_t m = 0;
                for (std::size_t q = a; q < a + len; ++q) {
                    if (q == a + at) word[m++] = 0;
                    word[m++] = codes[q];
                }
                if (at == len) word[m++] = 0;
                const auto [fb, fe] = likeliest().find(key_of(word, len + 1) | (mask << (16 * at)));
                for (auto f = fb; f < fe && f < fb + s.missing_tried; ++f) {
                    const auto c = likeliest().value<std::uint16_t>(f);
                    if (c == codes[g - 1] || c == codes[g] || is_traditional(c)) continue;
                    if (std::none_of(options.begin(), options.end(), [&](const auto& o) { return o.first == c; }))
                        options.push_back({c, {a, a + len}});
                }
            };
            options.clear();
            if (left_alone) {
                consider(g - 1, 1, 1);
                if (g >= 2) consider(g - 2, 2, 2);
            }
            if (right_alone) {
                consider(g, 1, 0);
                consider(g, 2, 0);
            }
            consider(g - 1, 2, 1);
            for (const auto& [c, span] : options)
                // Shown as the left neighbour gaining the character: 弱 → 弱项.
                candidates.push_back({g - 1, g, {text[run + g - 1], char_of(c)}, SlipKind::missing,
                                      s.missing, span.first, span.second});
        }
        // A character too many: typed twice, or slipped in, where leaving it out joins its neighbours into a word.
        const auto joins_without = [&](std::size_t k) {
            for (std::size_t len = 2; len <= longest_word; ++len)
                for (std::size_t a = k >= len ? k - len + 1 : 0; a < k; ++a) {
                    // The word made of [a, k) and (k, a+len].
                    if (a + len + 1 > n) continue;
                    const std::uint64_t left = written_keys[a * longest_word + (k - a) - 1];
                    const std::uint64_t right = written_keys[(k + 1) * longest_word + (a + len - k) - 1];
                    if (!left || !right) continue;
                    const auto [b, e] = readings().find(left | right << (16 * (k - a)));
                    if (b != e) return true;
                }
            return false;
        };
        // How likely alone (log10) the likeliest word that leaving out the character at k joins its neighbours into.
        const auto joined_alone = [&](std::size_t k) {
            double best = -99;
            std::uint16_t word[longest_word];
            for (std::size_t len = 2; len <= longest_word; ++len)
                for (std::size_t a = k >= len ? k - len + 1 : 0; a < k; ++a) {
                    if (a + len + 1 > n) continue;
                    bool coded = true;
                    for (std::size_t q = 0, at = a; q < len; ++q, ++at) {
                        if (at == k) ++at;
                        word[q] = codes[at];
                        coded = coded && word[q];
                    }
                    if (coded && d.known_word(word, len)) best = std::max(best, d.alone(word, len));
                }
            return best;
        };
        // Whether the two characters from b on stand elsewhere in the paragraph too.
        const auto written_again = [&](std::size_t b) {
            const auto pair = text.substr(run + b, 2);
            return text.find(pair) != run + b || text.find(pair, run + b + 1) != std::u32string_view::npos;
        };
        // Whether the character at k makes a word with its neighbours as written.
        const auto makes_a_word = [&](std::size_t k) {
            for (std::size_t len = 2; len <= longest_word; ++len)
                for (std::size_t a = k + 1 >= len ? k + 1 - len : 0; a <= k; ++a)
                    if (word_at(a, len)) return true;
            return false;
        };
        // Whether the words either side of k (the longest word of the dictionary ending or starting there, else
        // the character) follow each other more often than by chance, while neither goes with k more often than
        // with no context at all: 在删命令行 reads 在命令行, and neither 在删 nor 删命令 is a pair the model knows.
        const auto reads_across = [&](std::size_t k) {
            std::size_t left = 1, right = 1;
            for (std::size_t len = 2; len <= longest_word; ++len) {
                if (k >= len && word_at(k - len, len)) left = len;
                if (word_at(k + 1, len)) right = len;
            }
            // Most characters go with the word before them: that is asked first.
            libime::State after_l, after_x, out;
            d.score(d.null_state, d.word(&codes[k - left], left), after_l);
            const Impl::Word& x = d.word(&codes[k], 1);
            if (d.score(after_l, x, out) > d.alone(&codes[k], 1)) return false;
            const Impl::Word& r = d.word(&codes[k + 1], right);
            const double r_alone = d.alone(&codes[k + 1], right);
            if (d.score(after_l, r, out) <= r_alone + known_pair) return false;
            d.score(d.null_state, x, after_x);
            return d.score(after_x, r, out) <= r_alone;
        };
        // Each character but the run's first; the last only when it doubles the one before.
        for (std::size_t k = 1; k < n; ++k) {
            const bool doubled = codes[k] == codes[k - 1];
            if (!doubled && k + 1 == n) continue;
            // AABB and ABAB are reduplications, not slips: 坎坎坷坷, 研究研究.
            const bool reduplicated = (doubled && k + 2 < n && codes[k + 1] == codes[k + 2]) ||
                                      (doubled && k >= 3 && codes[k - 2] == codes[k - 3]) ||
                                      (k + 1 < n && codes[k] == codes[k + 1]) ||
                                      (k >= 2 && k + 1 < n && codes[k - 2] == codes[k] && codes[k - 1] == codes[k + 1]);
            // Parallel stretches repeat a character on purpose: 引才引智, 一心一意.
            const bool parallel = !doubled && ((k >= 2 && codes[k - 2] == codes[k]) || (k + 2 < n && codes[k + 2] == codes[k]));
            // A surname typed twice before a word it makes with the next character is a slip, not a name (颜颜色).
            const bool surname_doubled = doubled && named[k] && named[k - 1] && is_surname(codes[k - 1]) &&
                                         (k < 2 || !named[k - 2]) && !keep[run + k - 1] && !keep[run + k] &&
                                         word_at(k, 2);
            if ((hold[k] && !surname_doubled && !(doubled && body[k])) || reduplicated || parallel) continue;
            // Between 起 and 来 stands the object of a verb that starts doing it (读起信来, 说起话来).
            if (!doubled && text[run + k - 1] == U'起' && k + 1 < n && text[run + k + 1] == U'来') continue;
            int joined = -1;  // whether leaving it out joins its neighbours into a word, once asked
            const auto joins = [&] {
                if (joined < 0) joined = joins_without(k) ? 1 : 0;
                return joined == 1;
            };
            // A rare character typed twice is still a slip: only one slipped in beside a rare one is left alone.
            // Beside a rare character that the written text leaves standing alone, one slipped in is still taken out
            // where that makes the rare one part of a word (服就务器 → 服务器); not a rare one itself, nor one beside
            // a rare character of a word as written (尖锐性湿疣: 湿 of 湿疣). Either is, where leaving it out
            // restores a common word: a character seldom standing alone is rare by the model's count, yet 启 and 息
            // of 消息 write no term (消启息 → 消息, 参示数 → 参数).
            if (!doubled && near_rare(k, k + 1) &&
                !(!rare[k] && (!rare[k - 1] || lengths[k - 1] == 1) && (!rare[k + 1] || lengths[k + 1] == 1) && joins()) &&
                !(joins() && joined_alone(k) > s.common_joined))
                continue;
            // A doubling right after a rare character standing alone ends a term the model does not know (髌腱腱病).
            if (doubled && k >= 2 && rare[k - 2] && lengths[k - 2] == 1 && !word_at(k - 2, 2)) continue;
            // A character slipped in is taken out only where its neighbours then join into a word, or where it
            // makes no word and the words either side of it read well side by side though neither goes with it.
            const bool across = !doubled && !joins();
            if (across && (!std::isfinite(s.extra_across) || lengths[k] > 1 || makes_a_word(k) || !reads_across(k)))
                continue;
            // After 一 a doubled measure word counts one by one (一座座, 一步步), unless that 一 closes a longer
            // word (进一步步) or makes a word that counts nothing with the first of the two (一些些, 一下下).
            if (doubled && k >= 2 && text[run + k - 2] == U'一' && !(k >= 3 && word_at(k - 3, 3)) &&
                !(k >= 4 && word_at(k - 4, 4)) && text[run + k] != U'些' && text[run + k] != U'下')
                continue;
            // A doubling that is a common word of its own (常常, 个个), or one opening the run (了了 as a name),
            // needs more; one the model hardly knows as a word (用用, 设设) does not.
            const bool common_doubling =
                doubled && word_at(k - 1, 2) && (k == 1 || d.alone(&codes[k - 1], 2) > s.common_doubling);
            if (doubled) {
                // The words the first copy closes and the second opens: the model's, and the larger dictionary's.
                bool closes_known = false, opens_known = false, closes = false, opens = false;
                for (std::size_t len = 2; len <= longest_word; ++len) {
                    closes_known = closes_known || (k >= len && word_at(k - len, len));
                    opens_known = opens_known || word_at(k, len);
                    if (!d.dictionary) continue;
                    closes = closes || (k >= len && !in_word_after[k - len] && d.dictionary(text.substr(run + k - len, len)));
                    opens = opens || (k + len <= n && d.dictionary(text.substr(run + k, len)));
                }
                // Across a word boundary both copies belong where the first closes a word of the larger dictionary
                // that the model does not know, starting where the model's reading starts a word, and the second
                // opens one (该药药费, 多囊肾肾功能); not where the first closes a word the model knows (服务务器) or
                // begins inside one (任何需需要).
                if (closes && !closes_known && opens && !word_at(k - 1, 2)) continue;
                // Where one of the two also makes a word with its other neighbour, the doubling reads as a slip
                // (超时时, 打打开, 原有有): even a common word of its own needs less.
                const bool bound = closes_known || opens_known;
                double least = s.extra + (common_doubling ? s.in_word : 0);
                if (bound) least = std::min(least, common_doubling ? s.extra_bound_common : s.extra_bound);
                candidates.push_back({k, k + 1, {}, SlipKind::extra, least, k, k + 1});
                continue;
            }
            // One that makes no word with its neighbours needs less, if taking it out clearly beats taking out a
            // neighbour (the stretch is not merely one the model knows badly).
            const bool in_a_word = !across && makes_a_word(k);
            // Leaving it out restores a common word (配转置 → 配置, 显展示 → 显示): less is needed though it makes a
            // word with a neighbour.
            const double slipped_bar = in_a_word && joined_alone(k) > s.common_joined ? s.extra_joined : s.extra_slipped;
            candidates.push_back({k, k + 1, {}, SlipKind::extra,
                                  across ? s.extra_across : in_a_word ? slipped_bar : s.extra_slipped_lone, k, k + 1,
                                  !in_a_word, across});
        }

        // Each place keeps its best candidate by how far it clears its bar.
        struct Judged {
            Candidate c;
            double gain, over;
        };
        std::vector<Judged> judged;
        for (const Candidate& c : candidates) {
            const double gain = gain_of(c);
            if (gain < c.least) continue;
            if (c.lone && gain < s.extra_slipped) {
                bool clear = true;
                for (const std::size_t q : {c.begin - 1, c.begin + 1}) {
                    if (q >= n || !clear) continue;
                    const Candidate neighbour{q, q + 1, {}, SlipKind::extra, 0, q, q + 1};
                    clear = gain_in(neighbour, s.radius) <= gain - (c.across ? s.extra_across_margin : s.extra_margin);
                }
                if (!clear) continue;
            }
            // Nor where it makes a pair with a neighbour that the paragraph writes again (杀滴虫药 after 滴虫感染).
            if (c.kind == SlipKind::extra && codes[c.begin] != codes[c.begin - 1] &&
                (written_again(c.begin - 1) || written_again(c.begin)))
                continue;
            // A stretch the paragraph writes twice, or the document often, is meant so: the word the change makes,
            // or the place with its neighbours.
            std::size_t wb = std::min(c.begin, c.word_begin), we = std::max(c.end, c.word_end);
            if (we - wb < 3) {
                wb = wb > 0 ? wb - 1 : wb;
                we = std::min(n, we + 1);
            }
            const auto stretch = text.substr(run + wb, we - wb);
            if (stretch.size() > 1 && text.find(stretch) != text.rfind(stretch)) continue;
            if (document && stretch.size() > 1 && document(stretch) >= s.house_term_repeats) continue;
            judged.push_back({c, gain, gain - c.least});
        }
        std::sort(judged.begin(), judged.end(), [](const Judged& a, const Judged& b) { return a.over > b.over; });
        std::vector<Judged> kept;
        for (const Judged& j : judged) {
            const bool near = std::any_of(kept.begin(), kept.end(), [&](const Judged& k) {
                return j.c.begin < k.c.end + 1 && k.c.begin < j.c.end + 1;
            });
            if (!near) kept.push_back(j);
        }
        for (const Judged& j : kept) {
            const Candidate& c = j.c;
            // The reason names the stretch as written and as it reads corrected.
            const std::size_t wb = std::min(c.begin, c.word_begin), we = std::max(c.end, c.word_end);
            const std::u32string_view before = text.substr(run + wb, we - wb);
            std::u32string after(text.substr(run + wb, c.begin - wb));
            after += std::u32string_view(c.replacement);
            after += text.substr(run + c.end, we - c.end);
            std::string reason;
            switch (c.kind) {
            case SlipKind::missing:
                reason = "似漏了「" + utf8_of(std::u32string_view(c.replacement).substr(1)) + "」：" + marked(after) + "常见得多";
                break;
            case SlipKind::extra: {
                const std::u32string_view extra = text.substr(run + c.begin, 1);
                if (text[run + c.begin - 1] == extra[0]) {
                    reason = marked(text.substr(run + c.begin - 1, 2)) + "似把「" + utf8_of(extra) + "」打了两遍";
                } else {
                    std::u32string joined{text[run + c.begin - 1], text[run + c.end]};
                    reason = marked(text.substr(run + c.begin - 1, 3)) + "似多了「" + utf8_of(extra) + "」，" +
                             marked(joined) + "常见得多";
                }
                break;
            }
            default: {
                if (c.kind == SlipKind::function) {
                    // A one-character word shown with the neighbour it goes with: 「在次」, 「再次」.
                    const std::size_t to = c.end < n ? c.end + 1 : c.end;
                    const std::size_t from = to == c.end ? c.begin - 1 : c.begin;
                    reason = marked(text.substr(run + from, to - from)) + "不通，" +
                             marked(std::u32string(text.substr(run + from, c.begin - from)) + std::u32string(c.replacement) +
                                    std::u32string(text.substr(run + c.end, to - c.end))) +
                             "常见得多";
                    break;
                }
                bool whole = false;
                if (we - wb > 1) {
                    std::vector<std::uint16_t> w(before.size());
                    for (std::size_t q = 0; q < before.size(); ++q) w[q] = code_of(before[q]);
                    whole = d.known_word(w.data(), w.size());
                }
                reason = marked(before) + (whole ? "在此不通" : "不成词") + "，" + marked(after) + "常见得多";
            }
            }
            found.push_back({run + c.begin, run + c.end, std::u32string(c.replacement), c.kind, j.gain, std::move(reason)});
        }
    }
    std::sort(found.begin(), found.end(), [](const Slip& a, const Slip& b) { return a.begin < b.begin; });
    return found;
}

}  // namespace checker
