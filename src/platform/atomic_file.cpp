#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int FileOps::create_temp(std::string& path_template)
{
    const int fd = ::mkstemp(path_template.data());
    // mkstemp creates the file 0600; a report or settings file should have the usual permissions.
    if (fd >= 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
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

FileOps& real_file_ops()
{
    static FileOps ops;
    return ops;
}

std::string replace_file_atomically(const std::string& path, std::string_view data, FileOps& ops)
{
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + "." + base + ".tmp-XXXXXX";
    errno = 0;
    const int fd = ops.create_temp(temp);
    if (fd < 0) return std::string("无法在目标文件夹中创建临时文件：") + std::strerror(errno ? errno : EIO);
    if (!ops.write_all(fd, data)) {
        const int e = errno ? errno : EIO;
        ::close(fd);
        ::unlink(temp.c_str());
        return std::string("写入文件失败：") + std::strerror(e);
    }
    if (!ops.finish(fd)) {
        const int e = errno ? errno : EIO;
        ::unlink(temp.c_str());
        return std::string("写入文件失败：") + std::strerror(e);
    }
    if (!ops.rename(temp, path)) {
        const int e = errno ? errno : EIO;
        ::unlink(temp.c_str());
        return std::string("无法替换文件（可能正被其他程序占用，或者同名的是一个文件夹）：") + std::strerror(e);
    }
    return {};
}

bool read_file(const std::string& path, std::string& out, std::size_t max_bytes, std::string& reason)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::string("无法打开文件：") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        reason = "这不是一个普通文件";
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        ::close(fd);
        reason = "文件过大";
        return false;
    }
    out.clear();
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::string("读取文件失败：") + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            ::close(fd);
            reason = "文件过大";
            return false;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace platform
