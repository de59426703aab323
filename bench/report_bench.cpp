// Cost of appending one finding to reports of growing size; and the marginal append to a report of 1,000
// entries that is its own record, against python-docx doing the same (bench/report_append_peer.py).
//
// Usage: report_bench [PEER_SCRIPT]. With the peer script, exits 1 when the marginal append takes more than
// a quarter of the peer's time.
#include "analysis/report.h"
#include "docx/docx_report.h"
#include "fixtures/docx_builder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

analysis::CorrectionReply finding(int n)
{
    analysis::CorrectionReply reply;
    const std::string tail = "，第" + std::to_string(n) + "条。";
    reply.text = "今天我们讨论了项目的进度安排，下周需要提交第一版报告" + tail;
    reply.item.vec_fragment = {{14, 18, "项目", "工程"}, {44, 48, "提交", "递交"}};
    reply.item.correct_query = "今天我们讨论了工程的进度安排，下周需要递交第一版报告" + tail;
    return reply;
}

double ms_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The best of runs timings of step(run).
double best_of(int runs, const std::function<bool(int)>& step)
{
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!step(run)) {
            std::fprintf(stderr, "append failed\n");
            std::exit(1);
        }
        best = std::min(best, ms_since(t0));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const auto entry = analysis::entry_paragraphs(finding(0));
    fixtures::TempDir dir;
    std::printf("Appending one entry as it is (the window's way):\n");
    std::printf("%10s %14s %14s\n", "entries", "append (ms)", "report (KiB)");
    for (int entries : {0, 100, 1000, 5000}) {
        const std::string path = (dir / ("r" + std::to_string(entries) + ".docx")).string();
        std::vector<platform::ReportParagraph> bulk;
        for (int i = 0; i < entries; ++i) bulk.insert(bulk.end(), entry.begin(), entry.end());
        if (entries > 0 && !platform::append_to_report(path, bulk)) return 1;
        const double best = best_of(7, [&](int) { return bool(platform::append_to_report(path, entry)); });
        std::printf("%10d %14.2f %14.1f\n", entries, best, std::filesystem::file_size(path) / 1024.0);
    }

    // A report of 1,000 distinct entries, its own record.
    const int held = 1000;
    const std::filesystem::path record = dir / "record.docx";
    {
        std::vector<analysis::CorrectionReply> all;
        for (int i = 0; i < held; ++i) all.push_back(finding(i));
        if (!analysis::report_record(record)->append(all)) return 1;
    }
    int next = held;
    const auto report = analysis::report_record(record);
    const double first = best_of(1, [&](int) { return bool(report->append({finding(next++)})); });
    const double marginal = best_of(15, [&](int) { return bool(report->append({finding(next++)})); });
    // Another writer's entry in between: the report is read back before the next append.
    const auto other = analysis::report_record(record);
    const double after_other =
        best_of(5, [&](int) { return other->append({finding(next++)}) && report->append({finding(next++)}); });
    std::printf("\nThe report as its own record, %d entries:\n", held);
    std::printf("  first append of a run (reads what it holds): %8.2f ms\n", first);
    std::printf("  marginal append, the report unchanged since:  %8.2f ms (best of 15)\n", marginal);
    std::printf("  another writer's append and ours:            %8.2f ms (best of 5)\n", after_other);

    if (argc < 2) return 0;
    const std::filesystem::path peer_copy = dir / "peer.docx";
    std::filesystem::copy_file(record, peer_copy);
    const std::string cmd = std::string("/usr/bin/python3 ") + argv[1] + " '" + peer_copy.string() + "' 7";
    FILE* out = popen(cmd.c_str(), "r");
    double peer = 0;
    if (!out || std::fscanf(out, "%lf", &peer) != 1 || pclose(out) != 0 || peer <= 0) {
        std::fprintf(stderr, "the python-docx peer did not run (Debian package python3-docx)\n");
        return 1;
    }
    const double ratio = marginal / peer;
    std::printf("  python-docx opening it, adding one entry's four paragraphs, saving: %.2f ms (best of 7)\n", peer);
    std::printf("  marginal append: %.2fx the peer (budget <= 0.25x)\n", ratio);
    return ratio <= 0.25 ? 0 : 1;
}
