// The workbench's window stays responsive while the built-in checker checks on the worker thread: a repeating
// timer's longest gap from 开始检测 to the end of the run (the findings shown included), then from 导出 to the
// workbook written, against a budget of 50 ms. Either the 20,000-paragraph benchmark document with a second one
// of 5,000 findings, or many documents each with many findings, whose rows come into 检测结果 as each document
// finishes. Runs offscreen. Exits 1 when a budget is missed.
// Usage: workbench_loop_bench [PARAGRAPHS]
//        workbench_loop_bench --documents N --findings M   (200 documents × 100 findings is the target case)

#include "bench_document.h"
#include "fixtures/workbench_setup.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The window thread's processor time, which a loaded machine does not stretch as it stretches the wall clock.
double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Times every event the window thread handles: the longest in processor time is what the window itself spent
// without answering.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    double longest_event_ms = 0;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const double start = thread_cpu_ms();
        const bool handled = QApplication::notify(receiver, event);
        longest_event_ms = std::max(longest_event_ms, thread_cpu_ms() - start);
        --depth_;
        return handled;
    }

private:
    int depth_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    int paragraphs = 20000;
    int document_count = 0;  // 0: the one large document
    int findings_each = 100;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--documents" && i + 1 < argc) {
            document_count = std::atoi(argv[++i]);
        } else if (arg == "--findings" && i + 1 < argc) {
            findings_each = std::atoi(argv[++i]);
        } else {
            paragraphs = std::atoi(argv[i]);
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication qt(argc, argv);

    fixtures::TempDir dir;
    std::vector<std::filesystem::path> documents;
    if (document_count == 0) {
        documents.push_back(dir / "large.docx");
        fixtures::write_file(documents.back(), fixtures::make_docx(bench::generate_body(paragraphs)));
        // A second document with a finding in each of its 5,000 paragraphs: findings to show and to export.
        documents.push_back(dir / "misspelt.docx");
        std::string body;
        for (int i = 0; i < 5000; ++i) body += fixtures::para("第" + std::to_string(i) + "段：我们要再接再励，争取更大的胜利。");
        fixtures::write_file(documents.back(), fixtures::make_docx(body));
        paragraphs += 5000;
    } else {
        // Every paragraph one finding of the built-in checker.
        std::string body;
        for (int k = 0; k < findings_each; ++k)
            body += fixtures::para("第" + std::to_string(k) + "段：我们要再接再励，争取更大的胜利和新的成绩。");
        const std::string bytes = fixtures::make_docx(body);
        for (int d = 0; d < document_count; ++d) {
            documents.push_back(dir / ("文档" + std::to_string(d) + ".docx"));
            fixtures::write_file(documents.back(), bytes);
        }
        paragraphs = document_count * findings_each;
    }

    fakes::MemoryStore secrets;
    const workbench::WorkbenchEnvironment env = fixtures::window_environment(dir, secrets);
    workbench::save_settings(env.settings_path, fixtures::reporting_into(dir.path()));

    workbench::WorkbenchWindow window(env);
    window.engine_box->setCurrentIndex(window.engine_box->findText(QStringLiteral("内置检查")));
    window.show();
    window.add_paths(documents);

    const int interval_ms = 5;
    QElapsedTimer since_last;
    qint64 longest = 0;
    long ticks = 0;
    QTimer timer;
    timer.setInterval(interval_ms);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longest = std::max(longest, since_last.nsecsElapsed());
        since_last.restart();
        ++ticks;
    });

    QElapsedTimer run_clock;
    QTimer::singleShot(0, [&] {
        run_clock.start();
        since_last.start();
        timer.start();
        if (!window.start_check()) {
            std::fprintf(stderr, "the check did not start: %s\n", window.status_text().toUtf8().constData());
            QApplication::exit(2);
        }
    });
    // The run is over once the window says so; one more turn of the loop keeps the handling of its end inside
    // the measurement. Then 导出 of every finding into a workbook, written off the window's thread.
    qint64 longest_check = 0;
    double check_seconds = 0;
    QElapsedTimer export_clock;
    const QString workbook = QString::fromStdString((dir / "检测结果.xlsx").string());
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (run_clock.isValid() && !export_clock.isValid() && check_seconds == 0 && !window.running()) {
            check_seconds = static_cast<double>(run_clock.elapsed()) / 1000.0;
            QTimer::singleShot(interval_ms * 4, [&] {
                longest_check = longest;
                longest = 0;
                export_clock.start();
                since_last.restart();
                if (!window.export_findings(workbook)) QApplication::exit(3);
            });
        }
        if (export_clock.isValid() && window.saved() && window.status_text().contains(QStringLiteral("导出"))) {
            watch.stop();
            QTimer::singleShot(interval_ms * 4, [] { QApplication::exit(0); });
        }
    });
    watch.start();
    const int code = QApplication::exec();
    if (code != 0) return code;
    std::size_t sentences = 0;
    for (const auto& entry : window.documents.entries()) sentences += entry.total;
    const double longest_ms = static_cast<double>(longest_check) / 1e6;
    const double export_ms = static_cast<double>(longest) / 1e6;
    const double budget_ms = 50;
    const bool exported = window.status_text().contains(QStringLiteral("已导出"));
    std::printf("workbench_loop_bench: %zu documents, %d paragraphs, %zu sentences checked by the built-in checker "
                "in %.2f s, %d findings shown; timer every %d ms: %ld ticks, longest gap %.1f ms (budget %.0f ms) %s; "
                "longest event handled on the window thread: %.1f ms of its processor time\n",
                documents.size(), paragraphs, sentences, check_seconds, window.findings.rowCount(), interval_ms, ticks,
                longest_ms, budget_ms, longest_ms <= budget_ms ? "ok" : "OVER BUDGET", qt.longest_event_ms);
    std::printf("workbench_loop_bench: 导出 of %d findings to .xlsx %s in %.2f s, longest gap %.1f ms (budget %.0f ms) %s\n",
                window.findings.rowCount(), exported ? "written" : "FAILED",
                static_cast<double>(export_clock.elapsed()) / 1000.0, export_ms, budget_ms,
                export_ms <= budget_ms ? "ok" : "OVER BUDGET");
    return longest_ms <= budget_ms && export_ms <= budget_ms && exported ? 0 : 1;
}
