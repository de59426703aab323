/*
 * Wraps an owned platform results store and passes each query and record to it, some directly and
 * some through analysis functions that take the store. Every opener goes through open, which
 * converts the path to UTF-8 and wraps the opened store. Around open, open_or_tell reports a
 * failure to the notice and returns null, and open_default first finds the default path.
 * open_existing returns null, without reporting, when the path is empty or names no file.
 */
#include "analysis/user_store.h"

#include "analysis/decisions.h"
#include "platform/file_system.h"
#include "platform/results_store.h"

namespace analysis {

UserStore::UserStore(std::unique_ptr<platform::ResultsStore> store) : store_(std::move(store)) {}

UserStore::~UserStore() = default;

platform::Result<std::filesystem::path> UserStore::default_path()
{
    const platform::Result<std::string> path = platform::results_store_path();
    // A failed lookup passes its failure on unchanged, so the caller sees why no path exists.
    if (!path) return path.failure();
    return platform::path_from_utf8(*path);
}

platform::Result<std::unique_ptr<UserStore>> UserStore::open(const std::filesystem::path& path, Notice notice)
{
    auto opened = platform::ResultsStore::open(platform::utf8_from_path(path), std::move(notice));
    if (!opened) return opened.failure();
    return std::unique_ptr<UserStore>(new UserStore(std::move(*opened)));
}

std::unique_ptr<UserStore> UserStore::open_default(const Notice& notice)
{
    const platform::Result<std::filesystem::path> path = default_path();
    if (!path) {
        // No default path also means null, but the notice receives a store_not_used failure that
        // carries the lookup's status.
        if (notice) notice(platform::Failure{platform::Status::store_not_used, {}, 0, path.status()});
        return nullptr;
    }
    return open_or_tell(*path, notice);
}

std::unique_ptr<UserStore> UserStore::open_or_tell(const std::filesystem::path& path, const Notice& notice)
{
    auto opened = open(path, notice);
    if (!opened) {
        if (notice) notice(opened.failure());
        return nullptr;
    }
    return std::move(*opened);
}

std::unique_ptr<UserStore> UserStore::open_existing(const std::filesystem::path& path, Notice notice)
{
    // The file must already exist before open is called, so this opener never opens a new path. A
    // failure to open is dropped here, and notice only travels on to open.
    if (path.empty() || !platform::file_info(platform::utf8_from_path(path))) return nullptr;
    auto opened = open(path, std::move(notice));
    return opened ? std::move(*opened) : nullptr;
}

bool UserStore::in_use() const
{
    return store_->in_use();
}

std::vector<platform::LearnedException> UserStore::learned_exceptions()
{
    return analysis::learned_exceptions(*store_);
}

platform::Result<std::size_t> UserStore::forget_learned_exceptions()
{
    return analysis::forget_learned_exceptions(*store_);
}

std::vector<platform::DecisionCount> UserStore::decision_counts()
{
    return store_->decision_counts();
}

void UserStore::record_decision(const std::string& sentence, const ErrorFragment& fragment,
                                const std::string& document_path, platform::Decision decision)
{
    analysis::record_decision(*store_, sentence, fragment, document_path, decision);
}

platform::Result<LearnSummary> UserStore::learn_from_copy(const std::filesystem::path& copy)
{
    return analysis::learn_from_copy(*store_, copy);
}

platform::Result<std::size_t> UserStore::forget_answers(const std::vector<std::string>& sentences)
{
    return store_->forget_answers(sentences);
}

}  // namespace analysis
