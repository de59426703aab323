#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

Outcome replace_file_atomically(const std::string& path, std::string_view data, FileOps& ops)
{
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string temp = dir + "." + base + ".tmp-XXXXXX";
    errno = 0;
    const int fd = ops.create_temp(temp);
    if (fd < 0) return fail(Status::temp_not_created, {}, last_error());
    errno = 0;
    if (!ops.write_all(fd, data)) {
        const int e = last_error();
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(Status::write_failed, {}, e);
    }
    errno = 0;
    if (!ops.finish(fd)) {
        const int e = last_error();
        ::unlink(temp.c_str());
        return fail(Status::write_failed, {}, e);
    }
    errno = 0;
    if (!ops.rename(temp, path)) {
        const int e = last_error();
        ::unlink(temp.c_str());
        return fail(Status::replace_failed, {}, e);
    }
    ops.sync_folder(folder);
    return {};
}

Result<std::string> read_file(const std::string& path, std::size_t max_bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
