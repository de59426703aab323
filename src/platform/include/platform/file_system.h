#pragma once

// The few questions about files the program asks the system, for paths held as UTF-8 text. On Windows the text
// becomes the system's UTF-16 names (never the ANSI code page), and '/' and '\' both separate folders.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class FileKind {
    regular,  // a plain file
    folder,   // a folder
    link,     // a symbolic link (only when links are not followed)
    other,    // a device, pipe or socket
};

struct FileInfo {
    FileKind kind = FileKind::other;
    std::uint64_t size = 0;
    // The file's identity: it stays when the file is renamed and changes when another file takes the name.
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    // When its content last changed, in the system's own units (nanoseconds, or 100 ns on Windows); 0 unknown.
    std::uint64_t modified = 0;
    // The owner's permission to write (on Windows: the file is not marked read-only).
    bool owner_may_write = true;
};

// What is at path; nothing (errno set: ENOENT, ENOTDIR, EACCES...) when nothing can be found there. With
// follow_links false a link is reported as itself.
std::optional<FileInfo> file_info(const std::string& path, bool follow_links = true);

// Makes one folder (mode where the system has permissions); 0, or the error number (EEXIST when something is
// at path already).
int make_folder(const std::string& path, unsigned mode);

// Renames from over to; 0, or the error number.
int rename_path(const std::string& from, const std::string& to);

// Removes a file; 0, or the error number.
int remove_file(const std::string& path);

// Whether this process may replace the regular file at path: its owner's "read-only" stays respected even
// where the process could write the file anyway.
bool may_replace_file(const std::string& path);

// The file a symbolic link at path leads to, every link on the way resolved; nothing when it leads nowhere.
std::optional<std::string> resolved_link(const std::string& path);

// Where the folder part of path ends: the last separator, or npos.
std::size_t last_separator(std::string_view path);

// The UTF-8 path as the system's path type, and back (on Windows with '/' between folders).
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string utf8_from_path(const std::filesystem::path& path);

// A UTF-8 path as the system shows it to its users: on Windows with backslashes between folders
// (C:\项目\纪要.docx); elsewhere as it is.
std::string path_as_shown(std::string_view utf8);

// The last part of a UTF-8 path, the file's own name.
inline std::string file_name_of(std::string_view utf8)
{
    return utf8_from_path(path_from_utf8(utf8).filename());
}

}  // namespace platform
