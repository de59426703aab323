#pragma once

#include "analysis/detection_run.h"

#include <csignal>
#include <string>
#include <vector>

namespace cli {

// Makes the console show UTF-8 output (on Windows; elsewhere the terminal does already).
void prepare_console();
// The program's arguments as UTF-8: on Windows read from the UTF-16 command line, never the ANSI code page.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Set by Ctrl-C; the run stops at its next poll, like the window's "取消".
extern volatile std::sig_atomic_t interrupted;
void install_interrupt_handler();
// The pause between sentences, cut short by Ctrl-C so a cancel never waits for a long --interval.
void sleep_unless_interrupted(double seconds);

// Progress on stderr: a bar on a terminal, one line per document otherwise.
class TerminalFrontEnd final : public analysis::RunFrontEnd {
public:
    explicit TerminalFrontEnd(std::string document);
    void open(std::size_t total) override;
    bool poll_cancel(std::chrono::milliseconds wait) override;
    void progress(std::size_t done) override;
    void close() override;

private:
    std::string document_;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
    bool tty_;
};

}  // namespace cli
