#include "workbench/check_runner.h"

#include "workbench/findings.h"

#include "platform/file_system.h"
#include "analysis/user_store.h"
#include "platform_qt/ui_helpers.h"
#include "settings/word_lists.h"

#include <QMetaObject>

#include <chrono>
#include <optional>
#include <utility>

namespace workbench {

using platform::qs;

// The run's view of the window: progress and cancel through the runner's atomics.
class CheckRunner::FrontEnd final : public analysis::RunFrontEnd {
public:
    FrontEnd(CheckRunner& runner, int row) : runner_(runner), row_(row) {}

    void open(std::size_t total) override
    {
        runner_.total_ = total;
        runner_.done_ = 0;
        publish();
    }
    bool poll_cancel(std::chrono::milliseconds) override { return runner_.stop_; }
    void progress(std::size_t done) override
    {
        runner_.done_ = done;
        publish();
    }
    // Shown as soon as a sentence is answered, not only once the pause after it is over.
    void answered(std::size_t done) override { progress(done); }
    void close() override {}

private:
    // One update waiting in the window's queue at a time: a fast checker does not flood it.
    void publish()
    {
        if (runner_.progress_pending_.exchange(true)) return;
        CheckRunner* r = &runner_;
        const int row = row_;
        r->post([r, row] {
            r->progress_pending_ = false;
            emit r->document_progress(row, r->done_.load(), r->total_.load());
        });
    }

    CheckRunner& runner_;
    int row_;
};

CheckRunner::CheckRunner(QObject* parent) : QObject(parent) {}

CheckRunner::~CheckRunner()
{
    stop();
    if (thread_.joinable()) thread_.join();
}

void CheckRunner::post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

bool CheckRunner::start(RunRequest request)
{
    if (running_) return false;
    if (thread_.joinable()) thread_.join();
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this, request = std::move(request)]() mutable { work(std::move(request)); });
    return true;
}

void CheckRunner::stop()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

void CheckRunner::sleep(double seconds)
{
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stop_.load(); });
}

namespace {

// "typos.txt 第 3 行：…" for each line not used, at most a few; the rest counted.
QString word_file_problems(const settings::UserWordFile& file)
{
    const QString name = qs(platform::file_name_of(file.path));
    if (!file.failure.ok()) return name + QStringLiteral(" 无法读取：") + qs(platform::describe(file.failure));
    const auto& problems = file.problems;
    QStringList lines;
    for (std::size_t i = 0; i < problems.size() && i < 3; ++i)
        lines << QStringLiteral("%1 第 %2 行：%3").arg(name).arg(problems[i].line).arg(qs(platform::describe(problems[i].failure)));
    if (problems.size() > 3) lines << QStringLiteral("%1 另有 %2 行未使用（见“词表”）").arg(name).arg(problems.size() - 3);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

void CheckRunner::work(RunRequest request)
{
    // What the run made is gone before the window hears it is over, for the window joins this thread then: the
    // session, the store, and the temporary folder of converted documents with LibreOffice's profile, which
    // takes a while to remove.
    const bool stopped = check_all(std::move(request));
    post([this, stopped] {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        emit finished(stopped);
    });
}

bool CheckRunner::check_all(RunRequest request)
{
    // The word files, read here: the window never waits on a file.
    settings::UserWords words = settings::read_user_words(request.typos_path, request.known_words_path);
    for (auto& p : words.typos) request.options.user_typos.push_back({std::move(p.wrong), std::move(p.right)});
    for (auto& w : words.known_words) request.options.known_words.push_back(std::move(w));
    for (const auto& [key, file] : {std::pair{QStringLiteral("typos"), &words.typos_file},
                                    std::pair{QStringLiteral("known-words"), &words.known_words_file}}) {
        if (!file->has_problems()) continue;
        const QString message = word_file_problems(*file);
        post([this, key, message] { emit notice(key, message); });
    }

    std::unique_ptr<analysis::UserStore> store;
    // The service's answers are recorded there, and the findings the user turned down are read from it.
    if (!request.store_path.empty()) {
        const auto tell = [this](const platform::Failure& f) {
            const QString message = QStringLiteral("检测结果库：") + qs(platform::describe(f));
            post([this, message] { emit notice(QStringLiteral("store"), message); });
        };
        store = analysis::UserStore::open_or_tell(platform::path_from_utf8(request.store_path), tell);
    }

    analysis::CheckAdapters adapters;
    adapters.store = store ? store->store() : nullptr;
    adapters.sleep = [this](double seconds) { sleep(seconds); };
    if (request.make_service) adapters.make_service = request.make_service;
    analysis::CheckSession session(std::move(request.options), std::move(adapters));

    bool stopped = false;
    for (const auto& [row, path] : request.jobs) {
        if (stop_) {
            stopped = true;
            break;
        }
        post([this, row = row] { emit document_started(row); });
        // The document's copy is this check's to write until it is done with it.
        std::optional<DocumentTurns::Turn> turn;
        if (request.turns) turn.emplace(request.turns->take(path, true));
        FrontEnd front(*this, row);
        auto outcome = std::make_shared<DocumentOutcome>();
        std::filesystem::path checked = path;
        if (request.prepare) {
            platform::Result<std::filesystem::path> prepared = request.prepare(path);
            if (!prepared) {
                outcome->result.document = path;
                outcome->result.open_failure = prepared.failure();
                post([this, row = row, outcome = std::shared_ptr<const DocumentOutcome>(std::move(outcome))] {
                    emit document_finished(row, outcome);
                });
                continue;
            }
            checked = std::move(*prepared);
        }
        outcome->result = session.check(checked, front);
        outcome->lines = analysis::result_lines(outcome->result);
        // The table's rows are made here: a document of thousands of findings would keep the window busy.
        DocumentEntry entry;
        entry.path = path;
        entry.outcome = outcome;
        outcome->rows = std::make_shared<const std::vector<FindingRow>>(finding_rows(row, entry));
        const bool cancelled = outcome->result.summary.cancelled;
        const bool refused = outcome->result.summary.stopped();
        post([this, row = row, outcome = std::shared_ptr<const DocumentOutcome>(std::move(outcome))] {
            emit document_finished(row, outcome);
        });
        if (cancelled) {
            stopped = true;
            break;
        }
        // Refused keys or a used-up quota: every later request would be refused as well.
        if (refused) break;
    }
    return stopped;
}

}  // namespace workbench
