// The workbench against the command line on a folder of real documents: every .docx of the folder checked by the
// built-in checker with reviewed copies (the workbench's default), once in the workbench (offscreen, a fresh
// window and folder each run, timed from adding the documents to the end of the run) and once as
// `chengwenxia-cli check --engine local --review` run as a process in a temporary working directory whose
// XDG_DATA_HOME and XDG_CONFIG_HOME point inside it. Best of three each, alternating; both findings and reviewed
// copies counted, to show the same work was done. Exits 1 when the workbench takes more than twice the command
// line's time; exits 0 saying so when the folder is absent.
// Usage: workbench_corpus_bench DIR [CLI]

#include "fixtures/workbench_setup.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The reviewed copies written into a report folder.
std::size_t reviewed_copies(const fs::path& dir)
{
    std::size_t n = 0;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return 0;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.front() != '.' && name.ends_with("_校对.docx")) ++n;
    }
    return n;
}

struct Run {
    double seconds = std::numeric_limits<double>::infinity();
    std::size_t copies = 0;
    long findings = -1;
    bool ok = false;
};

Run run_workbench(const std::vector<fs::path>& documents)
{
    Run run;
    fixtures::TempDir dir;
    fakes::MemoryStore secrets;
    const workbench::WorkbenchEnvironment env = fixtures::window_environment(dir, secrets);
    workbench::WorkbenchSettings settings = fixtures::reporting_into(dir.path());
    settings.reviewed_copy = true;
    workbench::save_settings(env.settings_path, settings);

    workbench::WorkbenchWindow window(env);
    window.engine_box->setCurrentIndex(window.engine_box->findText(QStringLiteral("内置检查")));
    window.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    window.add_paths(documents);
    if (!window.start_check()) {
        std::fprintf(stderr, "workbench_corpus_bench: the check did not start: %s\n",
                     window.status_text().toUtf8().constData());
        return run;
    }
    run.ok = fixtures::serve_until([&] { return !window.running(); }, 600000);
    QCoreApplication::processEvents();
    run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    run.copies = reviewed_copies(dir / "分析结果");
    run.findings = window.findings.rowCount();
    return run;
}

Run run_cli(const QString& cli, const std::vector<fs::path>& documents, int& exit_code)
{
    Run run;
    fixtures::TempDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((dir / "data").string()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((dir / "config").string()));
    for (const char* name : {"CHENGWENXIA_APP_ID", "CHENGWENXIA_API_KEY", "CHENGWENXIA_SECRET_KEY"})
        environment.remove(QString::fromLatin1(name));
    QStringList arguments{QStringLiteral("check"), QStringLiteral("--engine"), QStringLiteral("local"),
                          QStringLiteral("--review")};
    for (const auto& d : documents) arguments << QString::fromStdString(d.string());

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QString::fromStdString((dir / "output.txt").string()));
    QElapsedTimer clock;
    clock.start();
    process.start(cli, arguments);
    const bool finished = process.waitForStarted(-1) && process.waitForFinished(-1);
    run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    exit_code = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.ok = finished;
    run.copies = reviewed_copies(dir / "分析结果");
    // The summary's last line: "…, 发现 findings: N, …".
    QFile output(QString::fromStdString((dir / "output.txt").string()));
    if (output.open(QIODevice::ReadOnly)) {
        const QByteArray text = output.readAll();
        const QByteArray key = "发现 findings: ";
        const qsizetype at = text.lastIndexOf(key);
        if (at >= 0) run.findings = std::atol(text.constData() + at + key.size());
    }
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: workbench_corpus_bench DIR [CLI]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const QString cli = QString::fromLocal8Bit(argc > 2 ? argv[2] : CLI_PATH);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::printf("workbench_corpus_bench: %s is absent; nothing measured\n", folder.string().c_str());
        return 0;
    }
    std::vector<fs::path> documents;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".docx")
            documents.push_back(fs::absolute(entry.path()));
    std::sort(documents.begin(), documents.end());
    if (documents.empty()) {
        std::printf("workbench_corpus_bench: no .docx in %s; nothing measured\n", folder.string().c_str());
        return 0;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);

    Run best_workbench;
    Run best_cli;
    int cli_code = 0;
    for (int round = 0; round < 3; ++round) {
        const Run w = run_workbench(documents);
        if (!w.ok) {
            std::fprintf(stderr, "workbench_corpus_bench: the workbench's check did not finish\n");
            return 1;
        }
        if (w.seconds < best_workbench.seconds) best_workbench = w;
        const Run c = run_cli(cli, documents, cli_code);
        if (!c.ok) {
            std::fprintf(stderr, "workbench_corpus_bench: %s did not run to its end\n", cli.toLocal8Bit().constData());
            return 1;
        }
        if (c.seconds < best_cli.seconds) best_cli = c;
    }
    const double ratio = best_workbench.seconds / best_cli.seconds;
    const double budget = 2.0;
    std::printf("workbench_corpus_bench: %zu documents of %s, built-in checker with reviewed copies, best of 3 "
                "alternating: workbench %.2f s (%ld findings, %zu reviewed copies), check --engine local --review "
                "%.2f s (%ld findings, %zu reviewed copies, exit code %d); workbench/command line %.2fx (budget "
                "%.1fx) %s\n",
                documents.size(), folder.string().c_str(), best_workbench.seconds, best_workbench.findings,
                best_workbench.copies, best_cli.seconds, best_cli.findings, best_cli.copies, cli_code, ratio, budget,
                ratio <= budget ? "ok" : "OVER BUDGET");
    return ratio <= budget ? 0 : 1;
}
