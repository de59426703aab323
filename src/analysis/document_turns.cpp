/*
 * Lets only one holder at a time have a turn on a document path. take blocks until no other turn
 * holds that path. The Turn it returns gives the path back when destroyed, which wakes all waiters
 * and, for a checking turn, counts one more check for the document.
 */
#include "analysis/document_turns.h"

#include <utility>

namespace analysis {

DocumentTurns::Turn::Turn(DocumentTurns* turns, std::filesystem::path document, bool check)
    : turns_(turns), document_(std::move(document)), check_(check)
{
}

// A moved-from Turn no longer has an owner, so only the moved-to Turn gives the document back.
DocumentTurns::Turn::Turn(Turn&& other) noexcept
    : turns_(std::exchange(other.turns_, nullptr)), document_(std::move(other.document_)), check_(other.check_)
{
}

DocumentTurns::Turn::~Turn()
{
    if (turns_) turns_->give_back(document_, check_);
}

DocumentTurns::Turn DocumentTurns::take(const std::filesystem::path& document, bool check)
{
    std::unique_lock lock(mutex_);
    // Waits only while this path is busy; turns on other documents do not block it.
    freed_.wait(lock, [&] { return busy_.count(document) == 0; });
    busy_.insert(document);
    return Turn(this, document, check);
}

std::uint64_t DocumentTurns::checks(const std::filesystem::path& document) const
{
    std::lock_guard lock(mutex_);
    const auto it = checks_.find(document);
    return it == checks_.end() ? 0 : it->second;
}

void DocumentTurns::give_back(const std::filesystem::path& document, bool check)
{
    {
        std::lock_guard lock(mutex_);
        busy_.erase(document);
        if (check) ++checks_[document];
    }
    // Notifies after unlocking. All waiters are woken because each may be waiting for a different
    // document.
    freed_.notify_all();
}

}  // namespace analysis
