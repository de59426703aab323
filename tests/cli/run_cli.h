#pragma once

// Running the command line as a separate process, kept away from the real user's settings and results store.
#include "fixtures/docx_builder.h"

#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <cwchar>
#include <map>
#include <vector>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace cli_test {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// The environment setting that gives a run the results store of its own folder.
inline std::string private_data(const std::filesystem::path& cwd)
{
    return "XDG_DATA_HOME='" + (cwd / "xdg-data").string() + "'";
}

// A command line started and not yet waited for. Its output goes to files of its own in its folder.
class Started {
public:
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    Started(Started&& other) noexcept { *this = std::move(other); }
    Started& operator=(Started&& other) noexcept
    {
        std::swap(out_file_, other.out_file_);
        std::swap(err_file_, other.err_file_);
#ifdef _WIN32
        std::swap(process_, other.process_);
#else
        std::swap(pid_, other.pid_);
#endif
        return *this;
    }
    ~Started()
    {
        kill();
    }

    // Ends it as kill -9 would (TerminateProcess on Windows).
    void kill()
    {
#ifdef _WIN32
        if (process_) {
            ::TerminateProcess(process_, 137);
            ::WaitForSingleObject(process_, INFINITE);
            ::CloseHandle(process_);
            process_ = nullptr;
        }
#else
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
#endif
    }

    // Waits for it to end: its exit code (-1 when it did not exit by itself) and what it wrote.
    Outcome wait()
    {
        Outcome o{-1, {}, {}};
#ifdef _WIN32
        if (process_) {
            ::WaitForSingleObject(process_, INFINITE);
            DWORD code = 0;
            if (::GetExitCodeProcess(process_, &code)) o.code = static_cast<int>(code);
            ::CloseHandle(process_);
            process_ = nullptr;
        }
#else
        if (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) o.code = WEXITSTATUS(status);
            pid_ = -1;
        }
#endif
        o.out = fixtures::read_file(out_file_);
        o.err = fixtures::read_file(err_file_);
#ifdef _WIN32
        // The program writes text as Windows programs do, a line ending in \r\n; the tests compare lines.
        for (std::string* text : {&o.out, &o.err}) {
            std::string lf;
            lf.reserve(text->size());
            for (std::size_t i = 0; i < text->size(); ++i)
                if (!((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n')) lf += (*text)[i];
            *text = std::move(lf);
        }
#endif
        return o;
    }

private:
    friend Started start(const std::filesystem::path&, const std::string&, const std::string&, const std::string&);
    Started() = default;
    std::filesystem::path out_file_, err_file_;
#ifdef _WIN32
    HANDLE process_ = nullptr;
#else
    pid_t pid_ = -1;
#endif
};

#ifdef _WIN32
namespace detail {

inline std::wstring wide(const std::string& utf8)
{
    return fixtures::u8path(utf8).wstring();
}

// NAME=value NAME='value with spaces' ..., as a shell reads them.
inline std::vector<std::pair<std::string, std::string>> assignments(const std::string& env)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t i = 0;
    while (i < env.size()) {
        while (i < env.size() && env[i] == ' ') ++i;
        const std::size_t eq = env.find('=', i);
        if (i >= env.size() || eq == std::string::npos) break;
        std::string name = env.substr(i, eq - i), value;
        i = eq + 1;
        while (i < env.size() && env[i] != ' ') {
            if (env[i] == '\'') {
                const std::size_t close = env.find('\'', i + 1);
                value += env.substr(i + 1, close - i - 1);
                i = close == std::string::npos ? env.size() : close + 1;
            } else {
                value += env[i++];
            }
        }
        out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

// An inheritable handle writing to a new file.
inline HANDLE output_file(const std::filesystem::path& file)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace detail
#endif

// Starts the command line (or `program`, given the command line's path among args) in cwd with a clean
// environment plus env (NAME=value ..., values may be in single quotes); env may set XDG_DATA_HOME to a store
// elsewhere. The word files are looked for in cwd/config, never in the user's own folder. On Windows the
// folders the XDG variables name are given as %APPDATA% and %LOCALAPPDATA%, which the programs follow there.
inline Started start(const std::filesystem::path& cwd, const std::string& env, const std::string& args,
                     const std::string& program = CLI_PATH)
{
    static int serial = 0;
    ++serial;
    Started s;
    s.out_file_ = cwd / ("stdout-" + std::to_string(serial) + ".txt");
    s.err_file_ = cwd / ("stderr-" + std::to_string(serial) + ".txt");
#ifdef _WIN32
    std::map<std::wstring, std::wstring> vars;
    if (wchar_t* inherited = ::GetEnvironmentStringsW()) {
        for (const wchar_t* e = inherited; *e; e += std::wcslen(e) + 1) {
            const std::wstring entry(e);
            const auto eq = entry.find(L'=', 1);
            if (eq != std::wstring::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        ::FreeEnvironmentStringsW(inherited);
    }
    for (const wchar_t* name : {L"CHENGWENXIA_APP_ID", L"CHENGWENXIA_API_KEY", L"CHENGWENXIA_SECRET_KEY"})
        vars.erase(name);
    vars[L"APPDATA"] = (cwd / "config").wstring();
    vars[L"LOCALAPPDATA"] = (cwd / "xdg-data").wstring();
    for (auto [name, value] : detail::assignments(env)) {
        if (name == "XDG_CONFIG_HOME") name = "APPDATA";
        if (name == "XDG_DATA_HOME") name = "LOCALAPPDATA";
        vars[detail::wide(name)] = detail::wide(value);
    }
    std::wstring block;
    for (const auto& [name, value] : vars) block += name + L"=" + value + L'\0';
    block += L'\0';

    std::wstring command = L"\"" + detail::wide(program) + L"\" " + detail::wide(args);
    const HANDLE out = detail::output_file(s.out_file_);
    const HANDLE err = detail::output_file(s.err_file_);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION started{};
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, block.data(),
                         cwd.c_str(), &startup, &started)) {
        ::CloseHandle(started.hThread);
        s.process_ = started.hProcess;
    }
    ::CloseHandle(out);
    ::CloseHandle(err);
#else
    const std::string cmd = "cd '" + cwd.string() +
                            "' && exec env -u CHENGWENXIA_APP_ID -u CHENGWENXIA_API_KEY "
                            "-u CHENGWENXIA_SECRET_KEY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent " +
                            private_data(cwd) + " XDG_CONFIG_HOME='" + (cwd / "config").string() + "' " + env + " " +
                            program + " " + args + " > '" + s.out_file_.string() + "' 2> '" + s.err_file_.string() +
                            "'";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    s.pid_ = pid;
#endif
    return s;
}

// Runs it to its end.
inline Outcome run(const std::filesystem::path& cwd, const std::string& env, const std::string& args,
                   const std::string& program = CLI_PATH)
{
    return start(cwd, env, args, program).wait();
}

}  // namespace cli_test
