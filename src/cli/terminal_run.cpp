/*
 * Sets up the terminal for the command-line run and reports a run's progress on stderr. The
 * console handler on Windows, or the SIGINT handler elsewhere, sets the shared interrupted flag.
 * sleep_unless_interrupted and TerminalFrontEnd::poll_cancel only read that flag. TerminalFrontEnd
 * expects open first, then progress calls, then close. It draws a redrawn bar when stderr is a
 * terminal, and otherwise prints one start line and one closing line.
 */
#include "terminal_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace cli {

// Nothing in this file resets the flag. Once Ctrl-C has set it, every later poll reports a cancel
// and every pause returns at once.
volatile std::sig_atomic_t interrupted = 0;

#ifdef _WIN32
namespace {

std::string utf8_of(const wchar_t* text)
{
    // The size it returns counts the terminating null. For L"ab" it is 3, so the string gets 2
    // bytes. A result of 0 (failure) or 1 (empty text) gives an empty string.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// Ctrl-C and Ctrl-Break reach the console's handler on a thread of their own; the run polls the flag.
BOOL WINAPI on_console_event(DWORD event)
{
    // Other events, such as closing the console, return FALSE so the next handler in the chain
    // deals with them.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    interrupted = 1;
    return TRUE;
}

}  // namespace

void prepare_console()
{
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
}

std::vector<std::string> utf8_arguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // If the wide command line cannot be split, it falls back to the narrow argv as given.
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(utf8_of(wide[i]));
    ::LocalFree(wide);
    return out;
}

void install_interrupt_handler()
{
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}
#else
void prepare_console() {}

std::vector<std::string> utf8_arguments(int argc, char** argv)
{
    return {argv, argv + argc};
}

void install_interrupt_handler()
{
    // A lambda with no capture converts to a plain function pointer. It only stores to the
    // sig_atomic_t flag.
    std::signal(SIGINT, [](int) { interrupted = 1; });
}
#endif

void sleep_unless_interrupted(double seconds)
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    while (!interrupted) {
        const auto left = end - steady_clock::now();
        if (left <= steady_clock::duration::zero()) return;
        // Sleeps in slices of at most 50 ms so a Ctrl-C is noticed quickly. For 0.12 s it sleeps
        // 50, 50 and then 20 ms.
        std::this_thread::sleep_for(std::min<steady_clock::duration>(left, milliseconds(50)));
    }
}

namespace {

bool error_output_is_terminal()
{
#ifdef _WIN32
    return ::_isatty(2) != 0;
#else
    return ::isatty(2) != 0;
#endif
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(std::string document) : document_(std::move(document)), tty_(error_output_is_terminal())
{
}

void TerminalFrontEnd::open(std::size_t total)
{
    total_ = total;
    done_ = 0;
    // Off a terminal, a bar with carriage returns would pile up in the log, so a single heading
    // line is printed instead.
    if (!tty_) std::fprintf(stderr, "%s: %zu 句 / sentences\n", document_.c_str(), total);
}

bool TerminalFrontEnd::poll_cancel(std::chrono::milliseconds)
{
    return interrupted != 0;
}

void TerminalFrontEnd::progress(std::size_t done)
{
    done_ = done;
    if (!tty_ || total_ == 0) return;
    constexpr int width = 40;
    // Example: done 3 of total 12 gives 40*3/12 = 10. That prints 10 of the 40 '#' characters
    // through %.*s, then 30 spaces of padding.
    const int filled = static_cast<int>(width * done / total_);
    std::fprintf(stderr, "\r%s [%.*s%*s] %zu/%zu", document_.c_str(), filled,
                 "########################################", width - filled, "", done, total_);
    std::fflush(stderr);
}

void TerminalFrontEnd::close()
{
    // Ends the bar's line so that later output starts on a fresh line.
    if (tty_ && total_ > 0) std::fputc('\n', stderr);
    if (!tty_) std::fprintf(stderr, "%s: %zu/%zu 句已处理 / handled\n", document_.c_str(), done_, total_);
}

}  // namespace cli
