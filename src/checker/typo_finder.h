#pragma once

// The built-in checker's typo finder: a character that sounds or looks like another one, or that real text often
// has in its place, is flagged when the sentence reads much better with the other one, by word statistics. A
// sentence's reading is the best segmentation of each run of Chinese characters into words of jieba's dictionary
// under their unigram probabilities; a candidate is tried at every character, drawn from the confusion table, and
// kept only when it forms a word with its neighbours and raises that score by a wide margin, since a false alarm
// costs more than a miss. The margin depends on how the two characters are alike: least for a substitution often
// seen in real text, most for two characters that only share a reading.
//
// Never flagged: text inside book-title marks, characters beside Latin letters or digits, likely names (a
// surname followed by one or two characters that make no word), a candidate that only doubles its neighbour, and
// a stretch written the same way twice in the paragraph or several times in the document (a house term, not a
// slip).

#include "platform/document.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace checker {

// The finder's word and confusion tables, made from the data built into the program.
class TypoTables;

// The tables built into the program, read in place: nothing is made at start-up.
std::shared_ptr<const TypoTables> builtin_typo_tables();

// Whether jieba's dictionary, the one the finder reads, has the word (one to four Chinese characters).
bool in_dictionary(std::u32string_view word);

// How sure the finder must be. Gains are natural logarithms of how much likelier the sentence is with the
// candidate than as written.
struct TypoSettings {
    double sound_margin = 11.5;        // least gain for a character that sounds like the one written
    double shape_margin = 12.5;        // least gain for one that only looks like it
    double sound_and_shape_margin = 8; // least gain for one that both sounds and looks like it
    double reading_margin = 16;        // least gain for one that only shares a common reading with it
    double seen_margin = 6.0;          // least gain for a substitution seen in real text, however alike
    double word_margin = 2.0;          // more gain needed when the written character is inside a word already
    double least_word_logp = -13.0;    // the word the candidate forms must be at least this likely
    int house_term_repeats = 3;        // a stretch found this often in the document is left alone
    // How often a substitution must have been seen in real text to count as a habit: once for characters alike,
    // more for characters alike by no table (once may be that sentence's accident).
    int least_seen_alike = 1;
    int least_seen_unlike = 2;
    // For measuring on the sentences the substitutions were counted from: those of the sentence being checked
    // (written, right), each left out of the counts once.
    std::span<const std::pair<char32_t, char32_t>> not_counted;
};

// The text of the document being checked, for the stretches it repeats.
class DocumentStretches {
public:
    explicit DocumentStretches(const platform::Document& document);
    // How often the stretch occurs in the document (counted once per start).
    int count(std::u32string_view stretch) const;

private:
    std::u32string text_;  // the paragraphs, each ended by a newline
    // Every place, grouped by a hash of the two characters there, and where each group starts: made when asked.
    mutable std::vector<std::uint32_t> by_pair_;
    mutable std::vector<std::uint32_t> pair_starts_;
    mutable int pair_bits_ = 0;
    mutable std::unordered_map<std::u32string, int> counts_;
};

// One suspected typo: the character at `at` of the text should be `replacement`.
struct TypoFinding {
    std::size_t at = 0;
    char32_t replacement = 0;
    enum class Source {
        sound,  // the two sound alike
        shape,  // the two look alike
        habit,  // neither, but the one is often written for the other in real text
    };
    Source source = Source::sound;
    double gain = 0;       // how much likelier the sentence reads with the replacement (natural log)
};

// The typos in a paragraph's code points, in text order. document may be null (a document of one sentence).
std::vector<TypoFinding> find_typos(std::u32string_view text, const TypoTables& tables, const TypoSettings& settings,
                                    const DocumentStretches* document);

}  // namespace checker
