#include "platform/atomic_file.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The umask as the kernel reports it in /proc/self/status ("Umask:\t0022"); nothing where it does not.
std::optional<mode_t> umask_from_proc()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) != 0) continue;
        const char* digits = line.c_str() + 6;
        char* end = nullptr;
        const unsigned long mask = std::strtoul(digits, &end, 8);
        if (end == digits || mask > 0777) return std::nullopt;
        return static_cast<mode_t>(mask);
    }
    return std::nullopt;
}

// The process's umask, read once. umask() can only be read by setting it, which changes it for every thread
// for a moment; that is done at most once, at the first use, and only where /proc does not tell.
mode_t process_umask()
{
    static const mode_t mask = [] {
        if (const auto m = umask_from_proc()) return *m;
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

int last_error()
{
    return errno ? errno : EIO;
}

// The temporary file being written right now, for the signal handler: it may only read these two.
char active_temp[PATH_MAX];
volatile std::sig_atomic_t temp_active = 0;

void note_active_temp(const std::string& path)
{
    if (path.size() >= sizeof active_temp) return;
    std::memcpy(active_temp, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temp_active = 1;
}

void forget_active_temp()
{
    temp_active = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

extern "C" void remove_temp_and_end(int sig)
{
    const int saved = errno;
    if (temp_active) ::unlink(active_temp);
    errno = saved;
    // The handler was installed to run once: the signal now does what it would have done.
    ::raise(sig);
}

// The permissions, owner and group a replacing file takes over, when path is an existing regular file.
struct Existing {
    bool exists = false;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

Existing existing_file(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {true, static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

}  // namespace

int FileOps::create_temp(std::string& path_template)
{
    const mode_t mask = process_umask();
    const int fd = ::mkstemp(path_template.data());
    // mkstemp creates the file 0600; a report or settings file should have the usual permissions.
    if (fd >= 0) ::fchmod(fd, 0666 & ~mask);
    return fd;
}

bool FileOps::write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool FileOps::finish(int fd)
{
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    return synced && closed;
}

bool FileOps::rename(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void FileOps::sync_folder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

FileOps& real_file_ops()
{
    static FileOps ops;
    return ops;
}

void remove_temporary_files_for(const std::string& folder, std::string_view target_name)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir))
        if (is_temporary_file_for(entry->d_name, target_name)) ::unlinkat(::dirfd(dir), entry->d_name, 0);
    ::closedir(dir);
}

void remove_temporary_file_on_termination(bool with_interrupt)
{
    struct sigaction action {};
    action.sa_handler = remove_temp_and_end;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    if (with_interrupt) ::sigaction(SIGINT, &action, nullptr);
}

Outcome replace_file_atomically(const std::string& path, std::string_view data, FileOps& ops, unsigned new_file_mode)
{
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // Not ".<name>.tmp-…": a name near the longest a folder allows would leave no room for the rest.
    std::string temp = dir + ".cwx-" + name_fingerprint(base) + ".tmp-XXXXXX";
    const Existing old = existing_file(path);
    errno = 0;
    const int fd = ops.create_temp(temp);
    if (fd < 0) return fail(Status::temp_not_created, {}, last_error());
    note_active_temp(temp);
    auto give_up = [&](Status status, int error) {
        ::unlink(temp.c_str());
        forget_active_temp();
        return fail(status, {}, error);
    };
    // A private report stays private; a shared one stays shared. Owner and group only where we may.
    if (old.exists) {
        if (::fchown(fd, old.uid, old.gid) != 0) {
            // Only root may give a file away; the group is kept where we belong to it.
            [[maybe_unused]] const int group_kept = ::fchown(fd, static_cast<uid_t>(-1), old.gid);
        }
        ::fchmod(fd, old.mode);
    } else if ((new_file_mode & 0777) != 0666) {
        ::fchmod(fd, static_cast<mode_t>(new_file_mode & 0777) & ~process_umask());
    }
    errno = 0;
    if (!ops.write_all(fd, data)) {
        const int e = last_error();
        ::close(fd);
        return give_up(Status::write_failed, e);
    }
    errno = 0;
    if (!ops.finish(fd)) return give_up(Status::write_failed, last_error());
    errno = 0;
    if (!ops.rename(temp, path)) return give_up(Status::replace_failed, last_error());
    forget_active_temp();
    ops.sync_folder(folder);
    return {};
}

Result<std::string> read_file(const std::string& path, std::size_t max_bytes)
{
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(Status::open_failed, {}, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(Status::not_regular_file);
    }
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        ::close(fd);
        return fail(Status::file_too_large);
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return fail(Status::read_failed, {}, e);
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            ::close(fd);
            return fail(Status::file_too_large);
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace platform
