#pragma once

// Checks the listed documents one after another on a thread of its own. What it tells the window it posts to
// the window's thread; it never waits for the window, and the window never waits for it: a request, a pause,
// a save or the results store happen on the worker only. 停止 takes effect after the sentence in flight, and
// cuts a pause between requests short.

#include "workbench/documents.h"

#include "analysis/document_turns.h"
#include "platform/task_queue.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace workbench {

// Who is writing a document's reviewed copy; small jobs off the window's thread.
using DocumentTurns = analysis::DocumentTurns;
using TaskQueue = platform::TaskQueue;

struct RunRequest {
    analysis::CheckOptions options;                            // word lists are read from the files below
    std::vector<std::pair<int, std::filesystem::path>> jobs;  // document-list row, document
    std::string store_path;        // the results store; empty: none
    std::string typos_path;        // the user's word files; empty: none
    std::string known_words_path;
    // Turns a document of another kind into the .docx to check, on the worker; empty: every job is a .docx.
    std::function<platform::Result<std::filesystem::path>(const std::filesystem::path&)> prepare;
    // Makes the client of the service; empty: the real one.
    std::function<std::unique_ptr<analysis::CorrectionClient>(const analysis::ServiceCredentials&,
                                                              const std::string& endpoint)>
        make_service;
    // Taken for each document while it is checked; nothing: none.
    std::shared_ptr<DocumentTurns> turns;
};

class CheckRunner final : public QObject {
    Q_OBJECT
public:
    explicit CheckRunner(QObject* parent = nullptr);
    // Stops a run and waits for the sentence in flight.
    ~CheckRunner() override;

    bool running() const { return running_; }
    // Starts checking; false when a run is going on.
    bool start(RunRequest request);
    // Asks the run to stop after the sentence in flight.
    void stop();

signals:
    void document_started(int row);
    // Sentences of the document handled so far; several updates may come as one.
    void document_progress(int row, qulonglong done, qulonglong total);
    void document_finished(int row, std::shared_ptr<const workbench::DocumentOutcome> outcome);
    // Something the user should know once per run: the results store, the word files. `key` tells repeats apart.
    void notice(const QString& key, const QString& text);
    // The run is over: every document checked, stopped by the user, or by the service's refusal.
    void finished(bool stopped_by_user);

private:
    void work(RunRequest request);
    // Checks the jobs one after another; true when stopped by the user.
    bool check_all(RunRequest request);
    void sleep(double seconds);
    // Runs fn on the window's thread.
    void post(std::function<void()> fn);

    class FrontEnd;
    std::thread thread_;
    bool running_ = false;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<std::size_t> done_{0};
    std::atomic<std::size_t> total_{0};
    std::atomic<bool> progress_pending_{false};
};

}  // namespace workbench
