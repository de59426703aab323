#pragma once

// The user's results store as front ends use it. A front end opens it where its work is done (the command
// line's one thread, the workbench's worker: the store may wait seconds on another process's lock), hears
// through a notice callback what became of it (moved aside when damaged, switched off when it cannot be
// written), and gets what it shows as plain values. The store's own header stays inside the libraries.

#include "analysis/correction.h"
#include "analysis/learning.h"
#include "platform/status.h"
#include "platform/store_records.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class ResultsStore;
}

namespace analysis {

class UserStore {
public:
    using Notice = std::function<void(const platform::Failure&)>;

    // Where this user's store is kept: $XDG_DATA_HOME/chengwenxia/results.sqlite3, else the same under
    // ~/.local/share. store_no_folder when no folder is named.
    static platform::Result<std::filesystem::path> default_path();

    // Opens the store at path, making it and its folder when missing. Fails with store_not_used (the reason as
    // its cause) when it cannot be written. Afterwards notice hears of a damaged store moved aside, and once of
    // the store switched off (a lock held too long, a full disk): its lookups then find nothing.
    static platform::Result<std::unique_ptr<UserStore>> open(const std::filesystem::path& path, Notice notice = {});
    // The store in its default place; nothing when it cannot be used, after telling notice why (store_not_used,
    // with the reason as its cause).
    static std::unique_ptr<UserStore> open_default(const Notice& notice);
    // The store at path, as open makes it; nothing when it cannot be used, after telling notice why.
    static std::unique_ptr<UserStore> open_or_tell(const std::filesystem::path& path, const Notice& notice);
    // The store at path when one was made there; nothing otherwise (looking makes none), or when it cannot be
    // opened.
    static std::unique_ptr<UserStore> open_existing(const std::filesystem::path& path, Notice notice = {});

    ~UserStore();
    UserStore(const UserStore&) = delete;
    UserStore& operator=(const UserStore&) = delete;

    // False once the store has been switched off.
    bool in_use() const;
    // The store itself, to hand to a check (CheckAdapters::store); it lives as long as this.
    platform::ResultsStore* store() const { return store_.get(); }

    // The pairs turned down in two documents, with the documents.
    std::vector<platform::LearnedException> learned_exceptions();
    // Forgets them (each sentence's own decision stays); how many pairs were forgotten.
    platform::Result<std::size_t> forget_learned_exceptions();
    // How often the user took or turned down each source's findings.
    std::vector<platform::DecisionCount> decision_counts();
    // Records what the user did with one fragment of a finding in the sentence, on the document at document_path.
    void record_decision(const std::string& sentence, const ErrorFragment& fragment, const std::string& document_path,
                         platform::Decision decision);
    // Learns from a reviewed copy the user worked on (see learn_from_copy in learning.h).
    platform::Result<LearnSummary> learn_from_copy(const std::filesystem::path& copy);
    // Forgets the service's answers for these sentences: they are asked about again. How many were forgotten.
    platform::Result<std::size_t> forget_answers(const std::vector<std::string>& sentences);

private:
    explicit UserStore(std::unique_ptr<platform::ResultsStore> store);
    std::unique_ptr<platform::ResultsStore> store_;
};

}  // namespace analysis
