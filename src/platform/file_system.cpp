/*
 * POSIX versions of the file helpers: paths pass through as UTF-8 bytes unchanged, and each call
 * reports an errno value (0 on success), nullopt or false instead of throwing.
 */
#include "platform/file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<FileInfo> file_info(const std::string& path, bool follow_links)
{
    struct stat st {};
    if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
    FileInfo info;
    info.kind = S_ISREG(st.st_mode)   ? FileKind::regular
                : S_ISDIR(st.st_mode) ? FileKind::folder
                : S_ISLNK(st.st_mode) ? FileKind::link
                                      : FileKind::other;
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.volume = static_cast<std::uint64_t>(st.st_dev);
    info.index = static_cast<std::uint64_t>(st.st_ino);
    // Nanoseconds since the epoch: 2 s and 500 ns give 2000000500.
    info.modified =
        static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    info.owner_may_write = (st.st_mode & S_IWUSR) != 0;
    return info;
}

int make_folder(const std::string& path, unsigned mode)
{
    return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int rename_path(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int remove_file(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

bool may_replace_file(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const uid_t me = ::geteuid();
    // For root or the owner the owner write bit alone decides, so even root treats an
    // owner-read-only file as not replaceable; anyone else goes by access(), which checks the real
    // rather than effective ids.
    if (me == 0 || me == st.st_uid) return (st.st_mode & S_IWUSR) != 0;
    return ::access(path.c_str(), W_OK) == 0;
}

std::optional<std::string> resolved_link(const std::string& path)
{
    // realpath with a null buffer allocates its result, which the unique_ptr frees with free.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

std::size_t last_separator(std::string_view path)
{
    // npos when the path has no slash.
    return path.rfind('/');
}

std::filesystem::path path_from_utf8(std::string_view utf8)
{
    return std::filesystem::path(utf8);
}

std::string utf8_from_path(const std::filesystem::path& path)
{
    return path.string();
}

std::string path_as_shown(std::string_view utf8)
{
    return std::string(utf8);
}

}  // namespace platform
