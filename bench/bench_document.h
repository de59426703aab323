#pragma once

// What the benchmarks share: the large document (paragraphs of three runs each, a heading every fiftieth),
// timing and peak memory.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace bench {

using clock_type = std::chrono::steady_clock;

inline double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Peak resident memory of this process (the high-water mark of its address space) in KiB.
inline long own_peak_kib()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    if (f) std::fclose(f);
    return kib;
}

// Times fn until it returns its result; freeing the result afterwards is not part of the time.
template <typename Fn>
double best_of(int runs, Fn&& fn)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = clock_type::now();
        [[maybe_unused]] auto result = fn();
        best = std::min(best, seconds_since(t0));
    }
    return best;
}

// The large document's body; with slip_every > 0, every slip_every-th paragraph carries a doubled character
// (的的) for the built-in checker to find.
inline std::string generate_body(int paragraphs, int slip_every = 0)
{
    static const char* sentences[] = {
        "今天我们讨论了项目的进度安排，下周需要提交第一版报告。",
        "会议决定由技术部负责整体方案的设计与实施；财务部配合做好预算。",
        "在实际的工作中，我们发现了许多需要改进的地方，比如流程过于复杂。",
        "各部门应当按照要求认真落实，确保各项工作按时保质完成。",
    };
    std::string body;
    body.reserve(static_cast<std::size_t>(paragraphs) * 400);
    for (int i = 0; i < paragraphs; ++i) {
        std::string p = "<w:p><w:pPr><w:pStyle w:val=\"";
        p += (i % 50 == 0) ? "1" : "a";
        p += "\"/><w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr></w:pPr>";
        for (int k = 0; k < 3; ++k) {
            p += "<w:r><w:rPr><w:rFonts w:hint=\"eastAsia\"/><w:sz w:val=\"24\"/></w:rPr><w:t>";
            if (slip_every > 0 && i % slip_every == 1 && k == 0)
                p += "会议决定由技术部负责整体方案的的设计与实施；财务部配合做好预算。";
            else
                p += sentences[(i + k) % 4];
            p += "</w:t></w:r>";
        }
        body += p + "</w:p>";
    }
    return body;
}

}  // namespace bench
