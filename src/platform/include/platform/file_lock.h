#pragma once

#include "platform/status.h"

#include <chrono>
#include <string>
#include <string_view>

namespace platform {

// An exclusive advisory lock on a lock file, held until the object goes away. The kernel drops it when the
// holder ends in any way, kill -9 included, so a crashed run never blocks the next one. The lock file itself
// stays: removing it would let two writers lock two different files of the same name.
// The name of the lock file for a file named target_name beside it: ".<name>.lock", or, for a name too long
// to leave room for that, ".cwx-<fingerprint>.lock".
std::string lock_file_name_for(std::string_view target_name);

class FileLock {
public:
    // Waits at most `wait` for the lock. report_locked when another holder keeps it longer;
    // report_lock_failed (code = errno) when the lock file cannot be opened or made.
    static Result<FileLock> acquire(const std::string& lock_path, std::chrono::milliseconds wait);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace platform
