#include "terminal_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace cli {

volatile std::sig_atomic_t interrupted = 0;

void install_interrupt_handler()
{
    std::signal(SIGINT, [](int) { interrupted = 1; });
}

void sleep_unless_interrupted(double seconds)
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    while (!interrupted) {
        const auto left = end - steady_clock::now();
        if (left <= steady_clock::duration::zero()) return;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(left, milliseconds(50)));
    }
}

TerminalFrontEnd::TerminalFrontEnd(std::string document) : document_(std::move(document)), tty_(::isatty(2) != 0) {}

void TerminalFrontEnd::open(std::size_t total)
{
    total_ = total;
    done_ = 0;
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
    const int filled = static_cast<int>(width * done / total_);
    std::fprintf(stderr, "\r%s [%.*s%*s] %zu/%zu", document_.c_str(), filled,
                 "########################################", width - filled, "", done, total_);
    std::fflush(stderr);
}

void TerminalFrontEnd::close()
{
    if (tty_ && total_ > 0) std::fputc('\n', stderr);
    if (!tty_) std::fprintf(stderr, "%s: %zu/%zu 句已处理 / handled\n", document_.c_str(), done_, total_);
}

}  // namespace cli
