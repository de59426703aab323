#pragma once

// The results store: an SQLite database that keeps, for every sentence a correction engine answered, what it
// answered, and for every report which sentences' findings it already holds. Several processes may use one
// store at once; each change is its own short transaction, so a process that dies loses nothing it recorded.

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

// A recorded answer, and where it stands with the report asked about.
struct StoredAnswer {
    StoredReply reply;
    // The report holds this sentence's finding; for an answer without fragments, the report has it settled.
    bool in_report = false;
};

// Where the command line keeps its store: $XDG_DATA_HOME/chengwenxia/results.sqlite3, else the same under
// ~/.local/share. store_no_folder when neither variable (nor the password database) names a folder.
Result<std::string> results_store_path();

// One open store. Sentences are keyed by their exact text and the engine that answered; reports by their path
// as given (callers pass absolute paths).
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

    // The recorded answer of engine for sentence, and whether report holds it.
    std::optional<StoredAnswer> find(const std::string& engine, const std::string& sentence, const std::string& report);
    // Records engine's answer for sentence, replacing any recorded one. An answer that differs from the one it
    // replaces no longer counts as held by any report. When settles_report is given and the answer has no
    // fragments, that report counts the sentence as settled at once.
    void record_answer(const std::string& engine, const std::string& sentence, const StoredReply& reply,
                       const std::string* settles_report = nullptr);
    // The report now holds the findings of these sentences (or, for answers without fragments, has them
    // settled). Sentences without a recorded answer are left out.
    void record_in_report(const std::string& engine, const std::string& report,
                          const std::vector<std::string>& sentences);
    // When no file exists at the report's path, forgets which findings it holds: they are written again.
    void forget_findings_if_report_missing(const std::string& report);
    // Forgets everything recorded for the report; how many sentences were recorded for it.
    Result<std::size_t> forget_report(const std::string& report);

private:
    struct Impl;
    explicit ResultsStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
