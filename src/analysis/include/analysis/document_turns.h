#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace analysis {

// Who is writing a document's reviewed copy: a check, or making the copy again. One at a time for each
// document, the others wait (on their workers); the checks that had a document are counted, so that a copy
// made again from an earlier check's findings is not written over a later check's copy.
class DocumentTurns {
public:
    class Turn {
    public:
        Turn(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        // Gives the document back.
        ~Turn();

    private:
        friend class DocumentTurns;
        Turn(DocumentTurns* turns, std::filesystem::path document, bool check);
        DocumentTurns* turns_;
        std::filesystem::path document_;
        bool check_;
    };

    // Waits until no one else has the document, then has it until the turn ends; a check's turn counts.
    Turn take(const std::filesystem::path& document, bool check);
    // How many checks have had the document.
    std::uint64_t checks(const std::filesystem::path& document) const;

private:
    void give_back(const std::filesystem::path& document, bool check);
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::set<std::filesystem::path> busy_;
    std::map<std::filesystem::path, std::uint64_t> checks_;
};

}  // namespace analysis
