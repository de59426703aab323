#include "platform/atomic_file.h"

#include "platform/file_system.h"
#include "windows_text.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <string>
#include <sys/stat.h>

namespace platform {

namespace {

int last_error()
{
    return errno ? errno : EIO;
}

// The temporary file being written right now, for the console's close handler (another thread): it reads only
// these two.
wchar_t active_temp[32768];
std::atomic<bool> temp_active{false};

void note_active_temp(const std::string& path)
{
    const std::wstring w = windows::wide(path);
    if (w.size() >= sizeof active_temp / sizeof active_temp[0]) return;
    w.copy(active_temp, w.size());
    active_temp[w.size()] = L'\0';
    temp_active.store(true);
}

void forget_active_temp()
{
    temp_active.store(false);
}

bool interrupt_too = false;

BOOL WINAPI remove_temp_and_end(DWORD event)
{
    if (event == CTRL_C_EVENT && !interrupt_too) return FALSE;
    if (temp_active.load()) ::DeleteFileW(active_temp);
    // Not handled: the system ends the process as it would have.
    return FALSE;
}

}  // namespace

int FileOps::create_temp(std::string& path_template)
{
    // The template ends in "XXXXXX", as for mkstemp: six random letters and digits, a new name until one is free.
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The system's generator (rand_s), not std::mt19937: the window programs link Qt statically, and Qt's own
    // code calls its copy of that engine's out-of-line step trusting which registers that copy leaves alone.
    // Where the linker kept a copy compiled here in its place, Qt's random names for its temporary files (the
    // saves of QSettings and QSaveFile) crashed.
    std::random_device random;
    if (path_template.size() < 6) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = path_template.size() - 6; i < path_template.size(); ++i)
            path_template[i] = letters[random() % (sizeof letters - 1)];
        const HANDLE h = ::CreateFileW(windows::wide(path_template).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            errno = windows::errno_from(error);
            return -1;
        }
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_RDWR);
        if (fd < 0) ::CloseHandle(h);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool FileOps::write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        const unsigned chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(data.size());
        const int n = ::_write(fd, data.data(), chunk);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool FileOps::finish(int fd)
{
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    bool synced = h != INVALID_HANDLE_VALUE && ::FlushFileBuffers(h);
    if (!synced) errno = windows::errno_from(::GetLastError());
    const bool closed = ::_close(fd) == 0;
    return synced && closed;
}

bool FileOps::rename(const std::string& from, const std::string& to)
{
    const std::wstring target = windows::wide(to);
    const std::wstring replacement = windows::wide(from);
    // A name longer than a folder holds (255 UTF-16 units) is refused as such, as POSIX does, rather than as
    // the "invalid name" some file systems answer or a name others would keep.
    const std::size_t name_starts = target.find_last_of(L"/\\");
    if (target.size() - (name_starts == std::wstring::npos ? 0 : name_starts + 1) > 255) {
        errno = ENAMETOOLONG;
        return false;
    }
    // ReplaceFileW keeps the replaced file's attributes and access rights, as the POSIX side keeps its mode.
    if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
        ::ReplaceFileW(target.c_str(), replacement.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                       nullptr))
        return true;
    const DWORD replace_error = ::GetLastError();
    if (::MoveFileExW(replacement.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD move_error = ::GetLastError();
    // Another program holding the file open is the likely cause; say that rather than a later, vaguer error.
    errno = windows::errno_from(replace_error == ERROR_SHARING_VIOLATION || replace_error == ERROR_LOCK_VIOLATION
                                    ? replace_error
                                    : move_error);
    return false;
}

void FileOps::sync_folder(const std::string&)
{
    // MOVEFILE_WRITE_THROUGH and ReplaceFileW have put the new entry on disk already.
}

FileOps& real_file_ops()
{
    static FileOps ops;
    return ops;
}

void remove_temporary_files_for(const std::string& folder, std::string_view target_name)
{
    WIN32_FIND_DATAW found{};
    const std::wstring dir = windows::wide(folder.empty() ? std::string(".") : folder) + L"\\";
    const HANDLE h = ::FindFirstFileW((dir + L"*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (is_temporary_file_for(windows::utf8(found.cFileName), target_name))
            ::DeleteFileW((dir + found.cFileName).c_str());
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
}

void remove_temporary_file_on_termination(bool with_interrupt)
{
    interrupt_too = with_interrupt;
    static const bool installed = ::SetConsoleCtrlHandler(remove_temp_and_end, TRUE) != 0;
    (void)installed;
}

Outcome replace_file_atomically(const std::string& path, std::string_view data, FileOps& ops, unsigned new_file_mode)
{
    const auto slash = last_separator(path);
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + ".cwx-" + name_fingerprint(base) + ".tmp-XXXXXX";
    errno = 0;
    const int fd = ops.create_temp(temp);
    if (fd < 0) return fail(Status::temp_not_created, {}, last_error());
    note_active_temp(temp);
    auto give_up = [&](Status status, int error) {
        remove_file(temp);
        forget_active_temp();
        return fail(status, {}, error);
    };
    errno = 0;
    if (!ops.write_all(fd, data)) {
        const int e = last_error();
        ::_close(fd);
        return give_up(Status::write_failed, e);
    }
    errno = 0;
    if (!ops.finish(fd)) return give_up(Status::write_failed, last_error());
    const bool existed = ::GetFileAttributesW(windows::wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    errno = 0;
    if (!ops.rename(temp, path)) return give_up(Status::replace_failed, last_error());
    forget_active_temp();
    // A new file asked to be private (the owner's write bit alone) has no such thing here; a new file that
    // should not be written is marked read-only. A file replaced keeps what it had.
    if (!existed && (new_file_mode & 0222) == 0)
        ::SetFileAttributesW(windows::wide(path).c_str(), FILE_ATTRIBUTE_READONLY);
    return {};
}

Result<std::string> read_file(const std::string& path, std::size_t max_bytes)
{
    const HANDLE h = ::CreateFileW(windows::wide(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(Status::open_failed, {}, windows::errno_from(::GetLastError()));
    struct Closer {
        HANDLE h;
        ~Closer() { ::CloseHandle(h); }
    } closer{h};
    BY_HANDLE_FILE_INFORMATION info{};
    // Nothing but a file on a disk: a pipe or a device could keep a read waiting.
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return fail(Status::not_regular_file);
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > max_bytes) return fail(Status::file_too_large);
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    char buf[64 * 1024];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, buf, sizeof buf, &n, nullptr))
            return fail(Status::read_failed, {}, windows::errno_from(::GetLastError()));
        if (n == 0) break;
        if (out.size() + n > max_bytes) return fail(Status::file_too_large);
        out.append(buf, n);
    }
    return out;
}

}  // namespace platform
