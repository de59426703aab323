// The workbench's window stays responsive while the built-in checker checks the 20,000-paragraph benchmark
// document on the worker thread: a repeating timer's longest gap from 开始检测 to the end of the run (the
// findings shown included), then from 导出 to the workbook written, against a budget of 50 ms. Runs
// offscreen. Exits 1 when the budget is missed.
// Usage: workbench_loop_bench [PARAGRAPHS]

#include "bench_document.h"
#include "fakes/recording_ui.h"
#include "fixtures/docx_builder.h"
#include "workbench/workbench_window.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int paragraphs = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);

    fixtures::TempDir dir;
    const std::filesystem::path document = dir / "large.docx";
    fixtures::write_file(document, fixtures::make_docx(bench::generate_body(paragraphs)));
    // A second document with a finding in each of its 5,000 paragraphs: findings to show and to export.
    const std::filesystem::path misspelt = dir / "misspelt.docx";
    std::string body;
    for (int i = 0; i < 5000; ++i) body += fixtures::para("第" + std::to_string(i) + "段：我们要再接再励，争取更大的胜利。");
    fixtures::write_file(misspelt, fixtures::make_docx(body));

    fakes::MemoryStore secrets;
    workbench::WorkbenchEnvironment env;
    env.settings_path = QString::fromStdString((dir / "workbench.ini").string());
    env.secrets = &secrets;
    env.store_path = (dir / "results.sqlite3").string();
    env.typos_path = (dir / "typos.txt").string();
    env.known_words_path = (dir / "known-words.txt").string();
    workbench::WorkbenchSettings s;
    s.report_folder = QString::fromStdString((dir / "分析结果").string());
    workbench::save_settings(env.settings_path, s);

    workbench::WorkbenchWindow window(env);
    window.engine_box->setCurrentIndex(window.engine_box->findText(QStringLiteral("内置检查")));
    window.show();
    window.add_paths({document, misspelt});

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
    // the measurement.
    // Then 导出 of every finding into a workbook, written off the window's thread.
    qint64 longest_check = 0;
    double check_seconds = 0;
    QElapsedTimer export_clock;
    const QString workbook = QString::fromStdString((dir / "检测结果.xlsx").string());
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (run_clock.isValid() && !export_clock.isValid() && !window.running()) {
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
    const std::size_t sentences = window.documents.entry(0).total + window.documents.entry(1).total;
    const double longest_ms = static_cast<double>(longest_check) / 1e6;
    const double export_ms = static_cast<double>(longest) / 1e6;
    const double budget_ms = 50;
    const bool exported = window.status_text().contains(QStringLiteral("已导出"));
    std::printf("workbench_loop_bench: %d paragraphs in two documents, %zu sentences checked by the built-in checker in %.2f s, "
                "%d findings shown; timer every %d ms: %ld ticks, longest gap %.1f ms (budget %.0f ms) %s\n",
                paragraphs + 5000, sentences, check_seconds, window.findings.rowCount(), interval_ms, ticks, longest_ms,
                budget_ms, longest_ms <= budget_ms ? "ok" : "OVER BUDGET");
    std::printf("workbench_loop_bench: 导出 of %d findings to .xlsx %s in %.2f s, longest gap %.1f ms (budget %.0f ms) %s\n",
                window.findings.rowCount(), exported ? "written" : "FAILED",
                static_cast<double>(export_clock.elapsed()) / 1000.0, export_ms, budget_ms,
                export_ms <= budget_ms ? "ok" : "OVER BUDGET");
    return longest_ms <= budget_ms && export_ms <= budget_ms && exported ? 0 : 1;
}
