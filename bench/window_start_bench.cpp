// From start to a visible window: the workbench against the 澄文匣 window, each started as a process and
// timed until its first top-level window is mapped, and so exposed, on an X display without a window manager
// (watched from outside, so neither program is changed for it). Best of alternating runs; budget: the workbench within 1.5x the 澄文匣 window.
// Needs an X display (make bench runs it under xvfb-run). Exits 1 when the budget is missed.
// Usage: window_start_bench CHENGWENXIA CHENGWENXIA_WORKBENCH [RUNS]

#include "bench_document.h"

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Seconds from starting program until a window it made is mapped; negative when none was in 20 s.
double time_to_expose(xcb_connection_t* x, xcb_window_t root, const char* program, const std::filesystem::path& home)
{
    const auto t0 = bench::clock_type::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // A fresh home for each run: no remembered size, settings or folder.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (chdir(home.c_str()) != 0) _exit(126);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    double seconds = -1;
    while (seconds < 0 && bench::seconds_since(t0) < 20) {
        xcb_generic_event_t* e = xcb_poll_for_event(x);
        if (!e) {
            usleep(200);
            continue;
        }
        // Without a window manager a top-level window is drawn on the screen the moment it is mapped: the server
        // exposes it then.
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) seconds = bench::seconds_since(t0);
        free(e);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // Whatever came after is of no interest to the next run.
    while (xcb_generic_event_t* e = xcb_poll_for_event(x)) free(e);
    (void)root;
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_start_bench CHENGWENXIA CHENGWENXIA_WORKBENCH [RUNS]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "window_start_bench: no X display (run it under xvfb-run)\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("window_start_bench." + std::to_string(getpid()));
    // The programs by absolute path: each starts in a home folder of its own.
    const std::string programs[2] = {std::filesystem::absolute(argv[1]).string(), std::filesystem::absolute(argv[2]).string()};
    double best[2] = {1e9, 1e9};
    for (int i = 0; i < runs; ++i) {
        for (int which = 0; which < 2; ++which) {
            std::filesystem::remove_all(home);
            std::filesystem::create_directories(home);
            const double s = time_to_expose(x, root, programs[which].c_str(), home);
            if (s < 0) {
                std::fprintf(stderr, "window_start_bench: %s showed no window within 20 s\n", argv[1 + which]);
                std::filesystem::remove_all(home);
                return 1;
            }
            best[which] = std::min(best[which], s);
        }
    }
    std::filesystem::remove_all(home);
    xcb_disconnect(x);
    const double ratio = best[1] / best[0];
    std::printf("window_start_bench: start to first expose, best of %d: 澄文匣 %.0f ms, 澄文匣工作台 %.0f ms, "
                "%.2fx (budget 1.5x) %s\n",
                runs, best[0] * 1000, best[1] * 1000, ratio, ratio <= 1.5 ? "ok" : "OVER BUDGET");
    return ratio <= 1.5 ? 0 : 1;
}
