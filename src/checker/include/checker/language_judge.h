#pragma once

// The built-in checker's judge: a word trigram language model (libime's, made for Chinese input methods) decides
// whether a character in a run of Chinese text is a slip. At each place it tries candidates of several kinds and
// compares how likely the model finds a window of words around the place with and without each; only a clear
// win is kept, since a false alarm costs more than a miss. Each kind has its own least gain:
//  - sound: a character with the same reading (by libime's pinyin dictionary) that forms a word there;
//  - shape: a character that looks alike (the confusion table) and forms a word there (for both, a common written
//    character needs a little less gain, an uncommon one, more often a term, a little more);
//  - pair: two adjacent characters replaced by a word with the same reading;
//  - function: one-character words told apart by their neighbours (的/地/得, 在/再, 已/以, 那/哪, 做/作);
//  - missing: a character left out, one that completes a word with its neighbour (off unless its bar is set);
//  - extra: a character typed twice, or slipped in where its removal joins its neighbours into a word or where it
//    makes no word with them and taking it out clearly beats taking out either neighbour (by more where its
//    neighbours join no word but the model knows the pair of words across it and neither pair with it).
//
// Left alone: text inside 《》 and quotation marks, characters beside Latin letters or digits, the parts of a
// foreign name joined by a middle dot (迈克尔·德怀尔), the object between 起 and 来 (读起信来), likely names (a
// surname followed by characters that make no word, unless the surname closes a word of the text or a particle
// follows it: nothing added, removed or paired there, and a rare character
// of one not replaced; a substitution that makes a word, 程予 → 程序, is judged as anywhere else), runs with
// traditional characters, accepted variants (其它, 帐, 薰洗, 化淤), reduplications (坎坎坷坷, 研究研究), a doubling
// across a word boundary (该药药费: 该药 and 药费 are words of jieba's dictionary), characters
// inside a common word as written, no character added, removed or paired beside a rare one (rare characters mostly
// write names and terms: 托吡酯; a rare character typed twice is still a slip, and one slipped in is taken out where
// that makes a rare one standing alone part of a word, 服就务器, or restores a common word, 消启息), places (the two
// characters before 镇, 乡, 村, 街 or 区: 湾沚镇), bodies' abbreviated names (nothing added, removed or paired in the
// two characters before 局, 委, 办, 厅 or 署 ending a name: 市住建局), and a stretch the paragraph writes twice or the
// document often (a house term).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace checker {

enum class SlipKind { sound, shape, pair, function, missing, extra };

// The kind's name as the rules know it: "typo.sound", "typo.shape", …
std::string_view rule_of(SlipKind kind);

// A suspected slip in a text's code points: [begin, end) should read `replacement` (empty: delete).
struct Slip {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::u32string replacement;
    SlipKind kind = SlipKind::sound;
    double gain = 0;     // how much likelier the window reads with the replacement (log10)
    std::string reason;  // why, in Chinese: 「进一部」不成词，「进一步」常见得多
};

// How sure the judge must be: the least gain (log10 of how much likelier the window reads) for each kind.
struct JudgeSettings {
    double sound = 5.5;
    double shape = 5.75;
    double pair = 6.0;
    double function = 4.0;
    // A character left out is not looked for unless this is finite: the model gains too little from one put back
    // (about as much as from a term it does not know) to tell slips at a useful rate; 4.5 was tried.
    double missing = std::numeric_limits<double>::infinity();
    double extra = 3.0;             // a character typed twice
    double extra_bound = 2.5;       // the same where one of the two makes a word with its other neighbour (原有有),
    double extra_bound_common = 3.2;  // and where the doubling is also a common word of its own (超时时, 打打开)
    double extra_slipped = 8.0;     // a character slipped in, where its neighbours then join into a word
    double extra_slipped_lone = 7.0;  // the same when it makes no word with them, and it clears its neighbours:
    double extra_margin = 3.0;        // taking it out gains this much more than taking out either neighbour
    double extra_across = 6.5;        // the same where its neighbours join no word, but the model knows the pair of
    double extra_across_margin = 5.0;  // words across it and neither pair with it (在删命令行), by a wider margin
    double extra_joined = 7.0;      // a character slipped in that makes a word with a neighbour, where leaving it out
    double common_joined = -4.5;    // joins them into a word likelier than this alone (log10): 配转置 → 配置; such a
                                    // word is restored even beside a rare character (消启息 → 消息)
    double in_word = 1.5;           // more gain needed when the written character already stands in a word
    double common_doubling = -5.25;  // a doubling that is a word likelier than this alone (log10) needs in_word more
    double near = 1.0;              // more gain needed for a character alike in sound only by the confusion sets
    double common_char = -4.7;      // a sound- or shape-alike substitution for a character likelier than this alone
    double uncommon_char = -5.0;    // (log10) needs char_step less; for one less likely than this, char_step more
    double char_step = 0.6;
    double screen = 2.0;            // a candidate this far below its bar in a narrow window is dropped
    double rare = -5.0;             // a character less likely than this alone (log10) marks a name or a term
    double common_word = -5.5;      // a character in a written word likelier than this (log10) needs common_more more
    double common_more = std::numeric_limits<double>::infinity();
    double name_more = 0;           // more gain needed for a character of a likely name (a surname, then no word)
    double fluent = -9.0;           // no character is missing where the four around a gap score above this (log10)
    std::size_t missing_tried = 3;  // the likeliest characters tried for each word a missing one may complete
    std::size_t radius = 5;         // characters each side of the place in the window judged
    int house_term_repeats = 3;     // a stretch the document has this often is its own term
};

// The model file, loaded once and shared (memory-mapped).
class LanguageModelFile;

// The model installed with libime (Debian libime-data-language-model), or the file CHENGWENXIA_LM_MODEL names;
// null when it cannot be loaded (then `why` says why, in English).
std::shared_ptr<const LanguageModelFile> installed_model(std::string* why = nullptr);
std::shared_ptr<const LanguageModelFile> load_model(const std::filesystem::path& file, std::string* why = nullptr);

// Whether a stretch of Chinese text is a word of a dictionary larger than the model's (jieba's): asked where a word
// the model does not know decides (该药药费: 该药 and 药费 are words there).
using WordList = std::function<bool(std::u32string_view)>;

// Whether the character at `at` is a number before a measure word (服用二片, 三个): a count, which the text alone
// cannot tell right or wrong, so no judge puts another number in its place. A measure word opening a word of the
// dictionary measures nothing (二部分 is 一部分 slipped).
bool is_count(std::u32string_view text, std::size_t at, const WordList& dictionary);

class LanguageJudge {
public:
    explicit LanguageJudge(std::shared_ptr<const LanguageModelFile> model, JudgeSettings settings = {},
                           WordList dictionary = {});
    ~LanguageJudge();
    LanguageJudge(const LanguageJudge&) = delete;
    LanguageJudge& operator=(const LanguageJudge&) = delete;

    const JudgeSettings& settings() const;
    void set_settings(const JudgeSettings& settings);

    // How often the document holds a stretch; none: the paragraph stands for the document.
    using StretchCount = std::function<int(std::u32string_view)>;

    // The slips in a paragraph's code points, in text order, none overlapping.
    std::vector<Slip> find(std::u32string_view text, const StretchCount& document = {});

    // The model's log10 likelihood of a text of Chinese characters, read as its likeliest words.
    double score(std::u32string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace checker
