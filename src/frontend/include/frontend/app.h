#pragma once

#include "analysis/detection_run.h"
#include "analysis/text_ai_analyse.h"
#include "frontend/main_window.h"
#include "platform_qt/credential_store.h"
#include "platform_qt/ui_helpers.h"

#include <functional>
#include <memory>
#include <ostream>

namespace frontend {

class ProgressWindow;

// The program: the main window, its loop of at most ten events, and the handlers behind them.
class App {
public:
    explicit App(platform::MessagePresenter& messages);
    ~App();

    MainWindow& window() { return *window_; }

    // Serves events until "退出", a closed window, or the tenth event; then closes the window.
    // Returns the number of events read.
    int run_loop();

    // The handlers.
    void show_usage();
    void show_updates();
    void start_detection();
    void run_detection(analysis::TextAIAnalyse& analyser, const analysis::TextList& sentences);
    void save_config();
    void load_config();

    // Seams for tests: how clients are built, the pause, where the trace goes, the progress window of the last run.
    void set_client_factory(analysis::ClientFactory f) { client_factory_ = std::move(f); }
    void set_pacing(analysis::RunPacing p) { pacing_ = std::move(p); }
    void set_trace(std::ostream& out) { trace_ = &out; }
    void set_credential_store(platform::CredentialStore& store) { store_ = &store; }
    void set_config_path(std::string path) { config_path_ = std::move(path); }
    // Called with the progress window before the first sentence's poll (tests click "取消" here).
    void on_run_started(std::function<void(ProgressWindow&)> f) { run_started_ = std::move(f); }
    // Progress values the last run set, in order.
    const std::vector<int>& progress_values() const { return progress_values_; }

private:
    void tell(const QString& title, const QStringList& lines, int autoclose = 0);

    platform::MessagePresenter& messages_;
    std::unique_ptr<MainWindow> window_;
    analysis::ClientFactory client_factory_ = analysis::default_client_factory();
    analysis::RunPacing pacing_;
    std::ostream* trace_;
    std::function<void(ProgressWindow&)> run_started_;
    std::vector<int> progress_values_;
    std::unique_ptr<platform::CredentialStore> own_store_;
    platform::CredentialStore* store_;
    std::string config_path_ = "info.pkl";
};

// True when app_id has more than 3 characters and both keys more than 5.
bool credentials_complete(const std::string& app_id, const std::string& api_key, const std::string& secret_key);

}  // namespace frontend
