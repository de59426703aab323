/*
 * Windows versions of the same helpers: paths arrive as UTF-8 with either slash, are widened for
 * the wide API, and failures come back as errno values. file_info looks through a handle opened
 * without read or write access, and falls back to bare attributes when another program holds the
 * file with no sharing. Paths leave utf8_from_path with forward slashes and are turned back to
 * backslashes only for display.
 */
#include "platform/file_system.h"

#include "windows_text.h"

#include <cerrno>

namespace platform {

namespace {

// Opens path for asking about it only: no read or write access, so a file another program holds open with no
// sharing can still be looked at.
HANDLE open_for_query(const std::string& path, bool follow_links)
{
    // Without this flag CreateFileW cannot open a folder.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // folders too
    if (!follow_links) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    return ::CreateFileW(windows::wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, flags, nullptr);
}

}  // namespace

std::optional<FileInfo> file_info(const std::string& path, bool follow_links)
{
    const HANDLE h = open_for_query(path, follow_links);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Held by a program that shares nothing: the attributes still tell what it is.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        // This fallback leaves volume, index and modified at their defaults, and its kind is only
        // folder or regular, never link or other.
        if (error == ERROR_SHARING_VIOLATION &&
            ::GetFileAttributesExW(windows::wide(path).c_str(), GetFileExInfoStandard, &data)) {
            FileInfo info;
            info.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::folder : FileKind::regular;
            info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            info.owner_may_write = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
            return info;
        }
        errno = windows::errno_from(error);
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION data{};
    const bool known = ::GetFileInformationByHandle(h, &data) != 0;
    const DWORD type = ::GetFileType(h);
    ::CloseHandle(h);
    if (!known) {
        // A disk file whose information cannot be read is an EIO failure; any other kind of handle
        // yields a default FileInfo with errno 0.
        errno = type == FILE_TYPE_DISK ? EIO : 0;
        if (type == FILE_TYPE_DISK) return std::nullopt;
        return FileInfo{};  // a device or a pipe
    }
    FileInfo info;
    if (!follow_links && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        info.kind = FileKind::link;
    else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        info.kind = FileKind::folder;
    else
        info.kind = type == FILE_TYPE_DISK ? FileKind::regular : FileKind::other;
    info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.volume = data.dwVolumeSerialNumber;
    info.index = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
    // FILETIME in 100 ns units since 1601, so it is comparable only with other values from this
    // function: high 1 and low 0 give 4294967296.
    info.modified =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    info.owner_may_write = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
    return info;
}

int make_folder(const std::string& path, unsigned)
{
    if (::CreateDirectoryW(windows::wide(path).c_str(), nullptr)) return 0;
    const DWORD error = ::GetLastError();
    // A drive's root ("C:") or a share's ("//server/share") cannot be made but is there.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_NAME) {
        const DWORD attributes = ::GetFileAttributesW(windows::wide(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) return EEXIST;
    }
    return windows::errno_from(error);
}

int rename_path(const std::string& from, const std::string& to)
{
    // REPLACE_EXISTING gives the overwrite that POSIX rename does, and WRITE_THROUGH returns only
    // once the move has reached the disk.
    if (::MoveFileExW(windows::wide(from).c_str(), windows::wide(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return windows::errno_from(::GetLastError());
}

int remove_file(const std::string& path)
{
    return ::DeleteFileW(windows::wide(path).c_str()) ? 0 : windows::errno_from(::GetLastError());
}

bool may_replace_file(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(windows::wide(path).c_str());
    // Only the read-only attribute is looked at; a missing path gives false.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

std::optional<std::string> resolved_link(const std::string& path)
{
    std::error_code ec;
    const auto real = std::filesystem::canonical(path_from_utf8(path), ec);
    if (ec) return std::nullopt;
    return utf8_from_path(real);
}

std::size_t last_separator(std::string_view path)
{
    // Either separator counts.
    return path.find_last_of("/\\");
}

std::filesystem::path path_from_utf8(std::string_view utf8)
{
    return std::filesystem::path(windows::wide(utf8));
}

std::string utf8_from_path(const std::filesystem::path& path)
{
    // Not generic_wstring(): it folds the two slashes that begin a share's name into one.
    std::wstring text = path.wstring();
    for (auto& c : text)
        if (c == L'\\') c = L'/';
    return windows::utf8(text);
}

std::string path_as_shown(std::string_view utf8)
{
    std::string shown(utf8);
    // "C:/a/b.docx" is shown as "C:\\a\\b.docx".
    for (char& c : shown)
        if (c == '/') c = '\\';
    return shown;
}

}  // namespace platform
