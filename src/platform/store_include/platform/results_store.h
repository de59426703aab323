#pragma once

// The results store: an SQLite database that keeps, for every sentence the correction service answered, what it
// answered, so that a sentence is never sent twice. What a report holds is read from the report itself.
// Several processes may use one store at once; each change is its own short transaction, so a process that
// dies loses nothing it recorded.
//
// Only the libraries that keep the store (this one and analysis) and their tests see this header; front ends
// reach the store through analysis/user_store.h, which opens it on the thread that does the work.

#include "platform/status.h"
#include "platform/store_records.h"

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
