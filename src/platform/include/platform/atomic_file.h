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

// Replaces path with data: a temporary file in the same folder (named ".cwx-<fingerprint>.tmp-XXXXXX", short
// whatever the name of path), flushed, renamed over path, then the folder
// flushed. The new file keeps the permissions (and, where the process may set them, the owner and group) of
// the file it replaces; a file that did not exist gets new_file_mode less the umask. On failure the old file
// is untouched and no temporary file is left behind; the failure is temp_not_created, write_failed or
// replace_failed, with code = errno.
Outcome replace_file_atomically(const std::string& path, std::string_view data, FileOps& ops = real_file_ops(),
                                unsigned new_file_mode = 0666);

// A short fingerprint of a file name (16 hexadecimal digits): temporary and lock files carry it instead of the
// name itself, which may be as long as a file name can be, so theirs never grows past what a folder allows.
std::string name_fingerprint(std::string_view target_name);

// Whether file_name is a temporary file for target_name: ".cwx-<fingerprint>.tmp-" and six characters, as
// replace_file_atomically names them, or ".<name>.tmp-" and six, as earlier versions did.
bool is_temporary_file_for(std::string_view file_name, std::string_view target_name);

// Removes the temporary files for target_name in folder that a save which never finished left behind (a
// killed run). Only for a caller holding the target's lock, so that no live save owns one of them.
void remove_temporary_files_for(const std::string& folder, std::string_view target_name);

// From now on, a terminating signal (SIGTERM, SIGHUP, and SIGINT when with_interrupt) that arrives while a
// file is being replaced removes the temporary file before the process ends as the signal says.
void remove_temporary_file_on_termination(bool with_interrupt);

// Reads a whole regular file of at most max_bytes. Fails with open_failed (code = errno), not_regular_file,
// file_too_large or read_failed (code = errno). Nothing but a regular file is ever read from, so a named pipe
// or a device at path cannot make this wait.
Result<std::string> read_file(const std::string& path, std::size_t max_bytes);

}  // namespace platform
