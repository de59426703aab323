#include "platform/file_lock.h"

#include "platform/atomic_file.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

std::string lock_file_name_for(std::string_view target_name)
{
    std::string name = "." + std::string(target_name) + ".lock";
    if (name.size() > NAME_MAX) name = ".cwx-" + name_fingerprint(target_name) + ".lock";
    return name;
}

Result<FileLock> FileLock::acquire(const std::string& lock_path, std::chrono::milliseconds wait)
{
    // O_NOFOLLOW: a link planted at the lock file's name cannot make us create or truncate a file elsewhere.
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) return fail(Status::report_lock_failed, {}, errno);
    FileLock lock(fd);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return fail(Status::report_lock_failed, {}, errno);
        if (std::chrono::steady_clock::now() >= deadline) return fail(Status::report_locked);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock()
{
    // Closing the last descriptor of the open file releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
