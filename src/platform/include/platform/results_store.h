#pragma once

// The results store: an SQLite database that keeps, for every sentence the correction service answered, what it
// answered, so that a sentence is never sent twice. What a report holds is read from the report itself.
// Several processes may use one store at once; each change is its own short transaction, so a process that
// dies loses nothing it recorded.

#include "platform/status.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One wrong stretch of a recorded answer; offsets in bytes of the GBK form of the answer's text.
struct StoredFragment {
    std::int64_t begin_pos = 0;
    std::int64_t end_pos = 0;
    std::string ori_frag;
    std::string correct_frag;

    bool operator==(const StoredFragment&) const = default;
};

// What an engine answered for one sentence.
struct StoredReply {
    std::int64_t log_id = 0;
    std::string text;  // the sentence as the engine checked it
    double score = 0;
    std::string correct_query;
    std::vector<StoredFragment> fragments;  // empty: nothing wrong
    bool substituted_chars = false;         // the sentence was sent with characters replaced
};

// What the user did with one of our findings.
enum class Decision {
    accepted = 0,  // took the correction (in the reviewed copy)
    rejected = 1,  // kept the original (in the reviewed copy)
    ignored = 2,   // 忽略 in the workbench: the same as a rejection
};

// A decision on one finding: the sentence it was found in, its wrong stretch and correction, what raised it (a
// rule id of the built-in checker, or "service"), and the document the decision was made on.
struct FindingDecision {
    std::string sentence;
    std::string ori_frag;
    std::string correct_frag;
    std::string source;
    std::string document;
    Decision decision = Decision::rejected;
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

// Where the command line keeps its store: $XDG_DATA_HOME/chengwenxia/results.sqlite3, else the same under
// ~/.local/share. store_no_folder when neither variable (nor the password database) names a folder.
Result<std::string> results_store_path();

// One open store. Sentences are keyed by their exact text and the engine that answered.
//
// A file that is not a store of this program, is damaged, or was written by a newer version is moved aside to
// "<path>.broken-<time>" and a fresh store started, when opening or whenever damage shows later; the notice
// callback hears of each move. When the store cannot be written (a read-only file or folder, a full disk, a
// lock held too long), it is switched off for the rest of the process: the notice callback hears of it once,
// lookups find nothing and records are dropped.
class ResultsStore {
public:
    using Notice = std::function<void(const Failure&)>;

    // Opens the store at path, making it and its folder when missing. store_not_used (with the reason as its
    // cause) when it cannot be written.
    static Result<std::unique_ptr<ResultsStore>> open(const std::string& path, Notice notice = {});
    ~ResultsStore();
    ResultsStore(const ResultsStore&) = delete;
    ResultsStore& operator=(const ResultsStore&) = delete;

    // False once the store has been switched off.
    bool in_use() const;

    // The recorded answer of engine for sentence.
    std::optional<StoredReply> find(const std::string& engine, const std::string& sentence);
    // Records engine's answer for sentence, replacing any recorded one.
    void record_answer(const std::string& engine, const std::string& sentence, const StoredReply& reply);
    // Forgets the answers recorded for these sentences, from every engine: they are asked about again. How
    // many answers were forgotten.
    Result<std::size_t> forget_answers(const std::vector<std::string>& sentences);

    // Records a decision, replacing an earlier one on the same finding in the same document.
    void record_decision(const FindingDecision& decision);
    // The findings turned down for this sentence, in any document.
    std::vector<DismissedFragment> dismissed_in(const std::string& sentence, const DecisionPolicy& policy);
    // The pairs turned down in as many documents as the policy asks (and not forgotten since).
    std::vector<LearnedException> learned_exceptions(const DecisionPolicy& policy);
    // Forgets the learned exceptions (the decisions on each sentence stay); how many pairs were forgotten.
    Result<std::size_t> forget_learned_exceptions(const DecisionPolicy& policy);
    // The decisions counted by source.
    std::vector<DecisionCount> decision_counts();

    // What the reviewed copy at copy (its absolute path) was written with, replacing an earlier copy's there.
    void record_copy(const std::string& copy, const CopyRecord& record);
    // What the copy at that path was written with; nothing for a copy this store never heard of. A copy
    // recorded by an earlier version comes with its sentences' places unknown.
    std::optional<CopyRecord> copy_record(const std::string& copy);
    // The paths of every copy recorded.
    std::vector<std::string> copies();

private:
    struct Impl;
    explicit ResultsStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
