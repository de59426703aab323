#pragma once

// What the results store keeps of the user's decisions and reviewed copies, as plain values: what front ends
// show and the analysis library reads back. The store itself is reached through analysis/user_store.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What the user did with one of our findings.
enum class Decision {
    accepted = 0,  // took the correction (in the reviewed copy)
    rejected = 1,  // kept the original (in the reviewed copy)
    ignored = 2,   // 忽略 in the workbench: the same as a rejection
};

// A decision on one finding: the sentence it was found in, its wrong stretch and correction, what raised it (a
// rule id of the built-in checker, or "service"), the document the decision was made on, and when it was taken
// (seconds since the epoch; 0: now). A decision never replaces one taken later on the same finding.
struct FindingDecision {
    std::string sentence;
    std::string ori_frag;
    std::string correct_frag;
    std::string source;
    std::string document;
    Decision decision = Decision::rejected;
    std::int64_t decided_at = 0;
};

// A finding the user turned down for a sentence.
struct DismissedFragment {
    std::string ori_frag;
    std::string correct_frag;
    std::string source;
    bool operator==(const DismissedFragment&) const = default;
};

// A wrong→right pair turned down in two or more documents: not reported anywhere any more.
struct LearnedException {
    DismissedFragment pair;
    std::vector<std::string> documents;  // where it was turned down
};

// What the user's decisions come to: which of them turn a finding down (one or two kinds), and in how many
// documents a pair must be turned down to become an exception. Set by the caller, who decides what learning is.
struct DecisionPolicy {
    std::vector<Decision> turned_down;
    std::size_t exception_documents = 0;
};

// How often the user took or turned down the findings of one source.
struct DecisionCount {
    std::string source;
    std::size_t accepted = 0;
    std::size_t rejected = 0;
    std::size_t ignored = 0;
};

// One finding a reviewed copy made a tracked change of: where in its sentence the change stands (a byte offset
// into the sentence's text), the characters it replaces and what it puts there, and the finding as a decision
// on it is filed (its wrong stretch and correction, and what raised it: a rule id of the built-in checker, or
// "service").
struct CopyStretch {
    std::size_t begin = 0;
    std::string ori;
    std::string fix;
    std::string ori_frag;
    std::string correct_frag;
    std::string source;

    bool operator==(const CopyStretch&) const = default;
};

// A sentence of the checked document with changes in the copy: where it stands (its paragraph's index among the
// document's paragraphs and the byte offset of its first character in the paragraph's text), its own characters
// as the document has them, and the document's text just before and after it (a few characters, paragraphs
// joined by a line feed), so that it can be told from another sentence like it.
struct CopySentence {
    static constexpr std::size_t unknown = static_cast<std::size_t>(-1);  // a place not recorded

    std::size_t paragraph = unknown;
    std::size_t begin = 0;
    std::string text;
    std::string before;
    std::string after;
    std::vector<CopyStretch> stretches;  // in the order they stand in the sentence

    bool operator==(const CopySentence&) const = default;
};

// What a reviewed copy was written with, kept so that what the user did with each change can be read back
// later: the checked document, how many paragraphs it had, how many findings the copy only lists in a comment
// (past its limits, or not placeable: never decided by the user), the size and digest of the file as written
// (to tell whether the user has saved it since), and the sentences with changes.
struct CopyRecord {
    std::string document;
    std::size_t paragraphs = 0;
    std::size_t listed = 0;
    std::int64_t written_size = -1;  // -1: not known (a copy recorded by an earlier version)
    std::string written_digest;
    std::vector<CopySentence> sentences;

    bool operator==(const CopyRecord&) const = default;
};

}  // namespace platform
