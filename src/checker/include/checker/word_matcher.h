#pragma once

#include <unicode/bytestrie.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace checker {

// A set of UTF-8 words, each with a number, looked up at a position of a text: the longest word starting there, or
// every word starting there. Trying every character position from the left and skipping past each longest match
// finds the leftmost-longest matches that an Aho–Corasick automaton set to that match kind finds, in time bounded
// by the longest word. The words live in ICU's byte trie, the structure ICU's own dictionary-based word breaking
// walks in the same way.
class WordMatcher {
public:
    WordMatcher() = default;
    // words[i] gets the number i; empty words are left out, and a word given twice keeps its first number.
    explicit WordMatcher(const std::vector<std::string>& words);

    bool empty() const { return trie_.empty(); }

    struct Match {
        std::size_t length = 0;  // bytes; 0 when no word starts at the position
        std::int32_t value = -1;
    };

    // The longest word that text holds at byte offset pos.
    Match longest_at(std::string_view text, std::size_t pos) const
    {
        Match best;
        if (trie_.empty()) return best;
        icu::BytesTrie trie(trie_.data());
        UStringTrieResult r = trie.first(static_cast<unsigned char>(text[pos]));
        for (std::size_t i = pos + 1;; ++i) {
            if (USTRINGTRIE_HAS_VALUE(r)) best = {i - pos, trie.getValue()};
            if (!USTRINGTRIE_HAS_NEXT(r) || i >= text.size()) return best;
            r = trie.next(static_cast<unsigned char>(text[i]));
        }
    }

    // each(length in bytes, value) for every word that text holds at byte offset pos, shortest first.
    template <typename Each>
    void each_at(std::string_view text, std::size_t pos, Each&& each) const
    {
        if (trie_.empty()) return;
        icu::BytesTrie trie(trie_.data());
        UStringTrieResult r = trie.first(static_cast<unsigned char>(text[pos]));
        for (std::size_t i = pos + 1;; ++i) {
            if (USTRINGTRIE_HAS_VALUE(r)) each(i - pos, trie.getValue());
            if (!USTRINGTRIE_HAS_NEXT(r) || i >= text.size()) return;
            r = trie.next(static_cast<unsigned char>(text[i]));
        }
    }

private:
    std::string trie_;  // the serialised trie; empty when there are no words
};

}  // namespace checker
