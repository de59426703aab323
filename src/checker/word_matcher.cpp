/*
 * Turns a word list into ICU's serialized bytes trie for a WordMatcher: each distinct, non-empty
 * word is added with its index in the list as its value, and the built bytes are copied into
 * trie_.
 */
#include "checker/word_matcher.h"

#include <unicode/bytestriebuilder.h>

#include <new>
#include <unordered_set>

namespace checker {

WordMatcher::WordMatcher(const std::vector<std::string>& words)
{
    UErrorCode error = U_ZERO_ERROR;
    icu::BytesTrieBuilder builder(error);
    std::unordered_set<std::string_view> added;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // A repeated word keeps its first index: for {"ab", "c", "ab"}, "ab" maps to 0.
        if (words[i].empty() || !added.insert(words[i]).second) continue;
        builder.add(icu::StringPiece(words[i].data(), static_cast<std::int32_t>(words[i].size())),
                    static_cast<std::int32_t>(i), error);
    }
    if (added.empty()) return;
    const icu::StringPiece built = builder.buildStringPiece(USTRINGTRIE_BUILD_FAST, error);
    // Only running out of memory makes building fail: the words are distinct and not empty.
    if (U_FAILURE(error)) throw std::bad_alloc();
    trie_.assign(built.data(), static_cast<std::size_t>(built.size()));
}

}  // namespace checker
