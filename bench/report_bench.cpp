// Cost of appending one finding to reports of growing size.
#include "analysis/report.h"
#include "docx/docx_report.h"
#include "fixtures/docx_builder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

int main()
{
    analysis::CorrectionReply reply;
    reply.text = "今天我们讨论了项目的进度安排，下周需要提交第一版报告。";
    reply.item.vec_fragment = {{8, 12, "项目", "工程"}, {30, 34, "提交", "递交"}};
    reply.item.correct_query = "今天我们讨论了工程的进度安排，下周需要递交第一版报告。";
    const auto entry = analysis::entry_paragraphs(reply);

    fixtures::TempDir dir;
    std::printf("%10s %14s %14s\n", "entries", "append (ms)", "report (KiB)");
    for (int entries : {0, 100, 1000, 5000}) {
        const std::string path = (dir / ("r" + std::to_string(entries) + ".docx")).string();
        std::vector<platform::ReportParagraph> bulk;
        for (int i = 0; i < entries; ++i) bulk.insert(bulk.end(), entry.begin(), entry.end());
        if (entries > 0 && !platform::append_to_report(path, bulk)) return 1;
        double best = 1e9;
        for (int run = 0; run < 7; ++run) {
            const auto t0 = std::chrono::steady_clock::now();
            if (!platform::append_to_report(path, entry)) return 1;
            best = std::min(best,
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::printf("%10d %14.2f %14.1f\n", entries, best, std::filesystem::file_size(path) / 1024.0);
    }
    return 0;
}
