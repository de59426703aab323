#pragma once

#include <string>
#include <string_view>

namespace platform {

// The steps of replacing a file, behind an interface so tests can make any one of them fail.
class FileOps {
public:
    virtual ~FileOps() = default;
    // Creates a new, empty temporary file from a mkstemp template; returns a descriptor or -1.
    virtual int create_temp(std::string& path_template);
    // Writes all bytes; false on any short or failed write.
    virtual bool write_all(int fd, std::string_view data);
    // Flushes to disk and closes; false when either fails.
    virtual bool finish(int fd);
    // Renames from over to; false on failure.
    virtual bool rename(const std::string& from, const std::string& to);
};

// The real file system.
FileOps& real_file_ops();

// Replaces path with data: a temporary file in the same folder, then a rename. On failure the old file is
// untouched, no temporary file is left behind, and the reason (Chinese) is returned; empty on success.
std::string replace_file_atomically(const std::string& path, std::string_view data, FileOps& ops = real_file_ops());

// Reads a whole file of at most max_bytes; false with a reason when it is missing, too large or unreadable.
bool read_file(const std::string& path, std::string& out, std::size_t max_bytes, std::string& reason);

}  // namespace platform
