/*
 * Windows lock-file naming and an exclusive lock taken by polling until a deadline. acquire opens
 * or creates a hidden lock file, hands its handle to a C runtime descriptor that the FileLock
 * owns, then retries a non-blocking whole-file lock every 20 ms. Moves pass the descriptor on, and
 * closing it drops the lock.
 */
#include "platform/file_lock.h"

#include "platform/atomic_file.h"
#include "windows_text.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <thread>
#include <utility>

namespace platform {

std::string lock_file_name_for(std::string_view target_name)
{
    // A name may have 255 UTF-16 units; counting UTF-8 bytes keeps well inside that.
    std::string name = "." + std::string(target_name) + ".lock";
    // A 251-byte target name gives 257 bytes here, so it becomes ".cwx-", 16 hex digits and
    // ".lock", 26 bytes.
    if (name.size() > 255) name = ".cwx-" + name_fingerprint(target_name) + ".lock";
    return name;
}

Result<FileLock> FileLock::acquire(const std::string& lock_path, std::chrono::milliseconds wait)
{
    const HANDLE h = ::CreateFileW(windows::wide(lock_path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(Status::report_lock_failed, {}, windows::errno_from(::GetLastError()));
    // Once this succeeds, _close on the descriptor also closes the handle; until then the handle
    // must be closed by hand.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_RDWR);
    if (fd < 0) {
        ::CloseHandle(h);
        return fail(Status::report_lock_failed, {}, EMFILE);
    }
    FileLock lock(fd);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        OVERLAPPED whole{};
        // Offset 0 with length MAXDWORD:MAXDWORD covers the whole file, and FAIL_IMMEDIATELY
        // leaves the waiting to this loop.
        if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
            return lock;
        const DWORD error = ::GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
            return fail(Status::report_lock_failed, {}, windows::errno_from(error));
        // With a zero wait exactly one attempt is made.
        if (std::chrono::steady_clock::now() >= deadline) return fail(Status::report_locked);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::_close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock()
{
    // Closing the handle releases the lock; the system releases it too when the process ends in any way.
    if (fd_ >= 0) ::_close(fd_);
}

}  // namespace platform
