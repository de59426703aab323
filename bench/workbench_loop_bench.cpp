// The workbench's window stays responsive while its work runs on worker threads: a repeating timer's longest
// gap, against a budget of 50 ms, from 开始检测 to the end of the run (the findings shown included), from 导出 to
// the workbook written, from 开始检测 on a .doc, a .wps and an .odt document to their findings shown (each
// turned into .docx by LibreOffice; skipped, saying so, when soffice is not installed), and from 忽略 to the
// reviewed copies with that change made again. Either the 20,000-paragraph benchmark document with a second
// one of 5,000 findings, or many documents each with many findings, whose rows come into 检测结果 as each
// document finishes (and whose copies all hold the change 忽略 takes out). Runs offscreen. Exits 1 when a
// budget is missed.
// Usage: workbench_loop_bench [PARAGRAPHS]
//        workbench_loop_bench --documents N --findings M   (200 documents × 100 findings is the target case)

#include "bench_document.h"
#include "fixtures/workbench_setup.h"
#include "workbench/office_documents.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <functional>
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

constexpr int interval_ms = 5;
constexpr double budget_ms = 50;

// What the window's loop did while one piece of work ran.
struct Phase {
    bool started = false;
    bool finished = false;   // done() held within the limit
    double seconds = 0;      // from the start to done()
    double longest_gap_ms = 0;
    double longest_event_ms = 0;  // of the window thread's processor time
    long ticks = 0;

    bool within_budget() const { return finished && longest_gap_ms <= budget_ms; }
    const char* verdict() const { return !finished ? "NOT FINISHED" : within_budget() ? "ok" : "OVER BUDGET"; }
};

// Runs the window's loop from start() (false: nothing started) until done() holds, and a few turns more so that
// handling the end is measured too; a 5 ms timer's longest gap meanwhile.
Phase measure(TimedApplication& qt, const std::function<bool()>& start, const std::function<bool()>& done,
              int limit_ms = 600000)
{
    Phase phase;
    qt.longest_event_ms = 0;
    QEventLoop loop;
    QElapsedTimer since_last;
    QElapsedTimer clock;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(interval_ms);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since_last.nsecsElapsed());
        since_last.restart();
        ++phase.ticks;
    });
    QTimer watch;
    watch.setInterval(20);
    bool ending = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (ending) return;
        if (done()) {
            phase.finished = true;
        } else if (clock.elapsed() <= limit_ms) {
            return;
        }
        ending = true;
        phase.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        QTimer::singleShot(interval_ms * 4, &loop, &QEventLoop::quit);
    });
    QTimer::singleShot(0, [&] {
        clock.start();
        since_last.start();
        tick.start();
        phase.started = start();
        if (!phase.started) {
            loop.quit();
            return;
        }
        watch.start();
    });
    loop.exec();
    phase.longest_gap_ms = static_cast<double>(longest) / 1e6;
    phase.longest_event_ms = qt.longest_event_ms;
    return phase;
}

// Makes kind (doc, odt) of the .docx with LibreOffice, in folder; false when it could not.
bool office_copy(const QString& office, const std::filesystem::path& docx, const char* kind, const std::filesystem::path& folder)
{
    QProcess p;
    p.start(office, {QStringLiteral("-env:UserInstallation=") +
                         QUrl::fromLocalFile(QString::fromStdString((folder / "profile").string())).toString(QUrl::FullyEncoded),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                     QString::fromLatin1(kind), QStringLiteral("--outdir"), QString::fromStdString(folder.string()),
                     QString::fromStdString(docx.string())});
    return p.waitForFinished(300000) && p.exitCode() == 0;
}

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

    // A .doc, a .wps (the .doc's bytes, as WPS Office writes its own kind) and an .odt of 200 misspelt
    // paragraphs, made by LibreOffice before anything is measured.
    const QString office = workbench::find_office_program();
    std::vector<std::filesystem::path> other_kinds;
    QString office_skipped;
    if (office.isEmpty()) {
        office_skipped = QStringLiteral("skipped: LibreOffice (soffice) is not installed");
    } else {
        const std::filesystem::path folder = dir / "其他格式";
        std::filesystem::create_directories(folder);
        std::string body;
        for (int k = 0; k < 200; ++k) body += fixtures::para("第" + std::to_string(k) + "条：大家要再接再励，把工作做得更好。");
        fixtures::write_file(folder / "转换.docx", fixtures::make_docx(body));
        if (office_copy(office, folder / "转换.docx", "doc", folder) && office_copy(office, folder / "转换.docx", "odt", folder)) {
            std::filesystem::copy_file(folder / "转换.doc", folder / "转换.wps");
            other_kinds = {folder / "转换.doc", folder / "转换.wps", folder / "转换.odt"};
            std::filesystem::remove(folder / "转换.docx");
        } else {
            office_skipped = QStringLiteral("skipped: LibreOffice could not make the .doc and .odt to convert");
        }
    }

    fakes::MemoryStore secrets;
    workbench::WorkbenchEnvironment env = fixtures::window_environment(dir, secrets);
    env.office_program = office;
    workbench::save_settings(env.settings_path, fixtures::reporting_into(dir.path()));

    workbench::WorkbenchWindow window(env);
    window.engine_box->setCurrentIndex(window.engine_box->findText(QStringLiteral("内置检查")));
    window.show();
    window.add_paths(documents);

    // 开始检测.
    const Phase check = measure(
        qt,
        [&] {
            if (window.start_check()) return true;
            std::fprintf(stderr, "the check did not start: %s\n", window.status_text().toUtf8().constData());
            return false;
        },
        [&] { return !window.running(); });
    if (!check.started) return 2;
    const int findings_shown = window.findings.rowCount();
    std::size_t sentences = 0;
    for (const auto& entry : window.documents.entries()) sentences += entry.total;

    // 导出 of every finding into a workbook, written off the window's thread.
    const QString workbook = QString::fromStdString((dir / "检测结果.xlsx").string());
    const Phase exported = measure(qt, [&] { return window.export_findings(workbook); },
                                   [&] { return window.saved() && window.status_text().contains(QStringLiteral("导出")); });
    if (!exported.started) return 3;
    const bool workbook_written = window.status_text().contains(QStringLiteral("已导出"));

    // 开始检测 on the documents of other kinds: only they are not checked yet.
    Phase converted;
    const int rows_before = window.documents.rowCount();
    if (!other_kinds.empty()) {
        window.add_paths(other_kinds);
        converted = measure(qt, [&] { return window.start_check(); }, [&] { return !window.running(); });
    }
    int converted_done = 0;
    for (int r = rows_before; r < window.documents.rowCount(); ++r)
        if (window.documents.entry(r).state == workbench::DocumentState::done) ++converted_done;

    // 忽略 on the first finding: every copy with that change in that sentence is made again.
    const Phase remade = measure(
        qt,
        [&] {
            if (window.findings.rowCount() == 0) return false;
            window.findings_view->selectRow(0);
            window.dismiss_selected();
            return true;
        },
        [&] { return window.saved() && window.status_text().contains(QStringLiteral("校对稿已重新生成")); });
    const int copies_remade = static_cast<int>(window.status_text().count(QStringLiteral("校对稿已重新生成")));

    std::printf("workbench_loop_bench: %zu documents, %d paragraphs, %zu sentences checked by the built-in checker "
                "in %.2f s, %d findings shown; timer every %d ms: %ld ticks, longest gap %.1f ms (budget %.0f ms) %s; "
                "longest event handled on the window thread: %.1f ms of its processor time\n",
                documents.size(), paragraphs, sentences, check.seconds, findings_shown, interval_ms, check.ticks,
                check.longest_gap_ms, budget_ms, check.verdict(), check.longest_event_ms);
    std::printf("workbench_loop_bench: 导出 of %d findings to .xlsx %s in %.2f s, longest gap %.1f ms (budget %.0f ms) %s; "
                "longest event %.1f ms\n",
                findings_shown, workbook_written ? "written" : "FAILED", exported.seconds, exported.longest_gap_ms,
                budget_ms, exported.verdict(), exported.longest_event_ms);
    if (other_kinds.empty()) {
        std::printf("workbench_loop_bench: .doc/.wps/.odt through LibreOffice %s\n", office_skipped.toUtf8().constData());
    } else {
        std::printf("workbench_loop_bench: .doc, .wps and .odt through LibreOffice: %d of %zu checked in %.2f s, "
                    "longest gap %.1f ms (budget %.0f ms) %s; longest event %.1f ms\n",
                    converted_done, other_kinds.size(), converted.seconds, converted.longest_gap_ms, budget_ms,
                    converted.verdict(), converted.longest_event_ms);
    }
    std::printf("workbench_loop_bench: 忽略 made %d reviewed copies again in %.2f s, longest gap %.1f ms (budget %.0f ms) %s; "
                "longest event %.1f ms\n",
                copies_remade, remade.seconds, remade.longest_gap_ms, budget_ms, remade.verdict(), remade.longest_event_ms);

    const bool converted_ok = other_kinds.empty() || (converted.within_budget() && converted_done == static_cast<int>(other_kinds.size()));
    return check.within_budget() && exported.within_budget() && workbook_written && converted_ok &&
                   remade.within_budget() && copies_remade > 0
               ? 0
               : 1;
}
