#pragma once

// The built-in checker's word lists: misspellings with their corrections, characters whose doubling is a slip and
// the stretches in which such a doubling is right; compiled once into a dictionary that every checker shares.

#include <memory>
#include <string>
#include <vector>

namespace checker {

// A wrong form and its correction.
struct WordPair {
    std::string wrong;
    std::string right;
};

// The lists the checker works from.
struct CheckerWords {
    std::vector<WordPair> misspellings;
    std::vector<std::string> doubled_slips;         // single characters whose doubling is a typing slip
    std::vector<std::string> valid_reduplications;  // stretches in which such a doubling is right
};

// The lists built into the program.
const CheckerWords& builtin_checker_words();

// The checker's dictionary: the lists compiled for matching, made once and shared by every checker using it.
class CheckerDictionary;

// A dictionary from the lists and the user's own pairs; a user's pair for a wrong form the lists also hold
// wins. Wrong forms shorter than two characters are left out: they would be flagged everywhere.
std::shared_ptr<const CheckerDictionary> make_checker_dictionary(const CheckerWords& words,
                                                                 const std::vector<WordPair>& user_pairs = {});

}  // namespace checker
