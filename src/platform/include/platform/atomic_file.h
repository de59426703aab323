#pragma once

#include "platform/status.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The steps of replacing a file, behind an interface so tests can make any one of them fail.
class FileOps {
public:
    virtual ~FileOps() = default;
    // Creates a new, empty temporary file from a mkstemp template, with the permissions the process's umask
    // gives a new file; returns a descriptor, or -1 with errno set.
    virtual int create_temp(std::string& path_template);
    // Writes all bytes; false (errno set) on any short or failed write.
    virtual bool write_all(int fd, std::string_view data);
    // Flushes to disk and closes; false (errno set) when either fails.
    virtual bool finish(int fd);
    // Renames from over to; false (errno set) on failure.
    virtual bool rename(const std::string& from, const std::string& to);
    // Flushes a folder's entries to disk, so that a rename into it survives a power cut. Best effort: a folder
    // that cannot be opened or flushed is left as it is.
    virtual void sync_folder(const std::string& folder);
};

// The real file system.
FileOps& real_file_ops();

// Replaces path with data: a temporary file in the same folder, flushed, renamed over path, then the folder
// flushed. On failure the old file is untouched and no temporary file is left behind; the failure is
// temp_not_created, write_failed or replace_failed, with code = errno.
Outcome replace_file_atomically(const std::string& path, std::string_view data, FileOps& ops = real_file_ops());

// Reads a whole regular file of at most max_bytes. Fails with open_failed (code = errno), not_regular_file,
// file_too_large or read_failed (code = errno).
Result<std::string> read_file(const std::string& path, std::size_t max_bytes);

}  // namespace platform
