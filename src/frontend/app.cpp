/*
 * Runs the main window's event loop and carries out its commands: help texts, starting a detection
 * run, and saving or loading the configuration. run_loop reads window events and sends each to a
 * handler. start_detection checks the entered credentials, opens the document, splits it into
 * sentences and hands them to run_detection. That drives an analysis::DetectionRun through a
 * progress window. save_config and load_config keep the secret in the credential store and the
 * other fields in info.pkl. Saving restores the store when the file write fails, so the two stay
 * in step.
 */
#include "frontend/app.h"

#include "frontend/progress_window.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "settings/config_file.h"

#include <iostream>

namespace frontend {

using platform::qs;
using platform::u8;

// Each field must pass analysis::longer_than with its own bound: 3 for the app id, 5 for each key.
bool credentials_complete(const std::string& app_id, const std::string& api_key, const std::string& secret_key)
{
    return analysis::longer_than(app_id, 3) && analysis::longer_than(api_key, 5) &&
           analysis::longer_than(secret_key, 5);
}

// The app owns its keychain store, and store_ starts out pointing at it. Trace output goes to
// std::cout.
App::App(platform::MessagePresenter& messages)
    : messages_(messages), window_(std::make_unique<MainWindow>()), trace_(&std::cout),
      own_store_(std::make_unique<platform::KeychainStore>()), store_(own_store_.get())
{
}

App::~App() = default;

void App::tell(const QString& title, const QStringList& lines, int autoclose)
{
    messages_.show_message(title, lines, platform::my_font_style1(), autoclose);
}

int App::run_loop()
{
    int read = 0;
    // Ten events at most, whatever they were.
    for (; read < 10;) {
        const Event e = window_->wait_event();
        ++read;
        // Quit and closed end the loop before the switch. They still count towards the returned
        // number of events read.
        if (e == Event::quit || e == Event::closed) break;
        switch (e) {
        case Event::usage: show_usage(); break;
        case Event::updates: show_updates(); break;
        case Event::save_config: save_config(); break;
        case Event::load_config: load_config(); break;
        case Event::start: start_detection(); break;
        default: break;
        }
    }
    // The window is closed however the loop ended, whether by a quit event or by reaching ten
    // events.
    window_->close();
    return read;
}

void App::show_usage()
{
    tell(QStringLiteral("使用说明"), {QStringLiteral("1.搜索百度AI开放平台"),
                                      QStringLiteral("2.点击控制台，注册并登录"), QStringLiteral("3.选择自然语音处理"),
                                      QStringLiteral("4.创建应用"), QStringLiteral("5.填写appid, api_key, secret_key"),
                                      QStringLiteral("6.选择需要纠错的文件"), QStringLiteral("7.点击开始检测")});
}

void App::show_updates()
{
    tell(QStringLiteral("提示"),
         {QStringLiteral("V1.1更新记录1.增加了分号分句功能"), QStringLiteral("2.增加了导出word对比功能")});
}

void App::start_detection()
{
    const std::string app_id = u8(window_->app_id->text());
    const std::string api_key = u8(window_->api_key->text());
    const std::string secret_key = u8(window_->secret_key->text());
    const QString file_name = window_->file_name->text();
    const bool split_type = window_->split_type->isChecked();
    const QStringList no_file = {QStringLiteral("亲！"), QStringLiteral("你还没有选择检测的文件")};

    // Missing credentials are checked first. But when the file name is too short as well, the
    // no-file message is shown instead of the credentials one.
    if (!credentials_complete(app_id, api_key, secret_key)) {
        if (!analysis::longer_than(u8(file_name), 4))
            tell(QStringLiteral("提示"), no_file);
        else
            tell(QStringLiteral("提示"), {QStringLiteral("请输入你的api信息"), QStringLiteral("详情请查看使用说明")});
        return;
    }
    auto created = analysis::TextAIAnalyse::create(u8(file_name), app_id, api_key, secret_key, client_factory_);
    // When the document cannot be opened, a short file name again gets the no-file message.
    // Otherwise the message shows the file name and the failure text.
    if (!created) {
        if (!analysis::longer_than(u8(file_name), 4))
            tell(QStringLiteral("提示"), no_file);
        else
            tell(QStringLiteral("错误提示"), {QStringLiteral("无法打开这个文档：") + file_name, qs(created.message())});
        return;
    }
    auto& a = **created;
    // The checkbox chooses between the two splitting methods. Both split the analyser's
    // text_list2.
    const analysis::TextList sentences = split_type ? a.split_text2(a.text_list2) : a.split_text(a.text_list2);
    // The time estimate is 2 seconds per sentence, so 30 sentences show 60. The message has no
    // title and closes itself after 5 seconds.
    messages_.show_message(QString(),
                           {QStringLiteral("开始检测，共有%1句").arg(sentences.size()),
                            QStringLiteral("预计用时%1秒").arg(sentences.size() * 2)},
                           std::nullopt, 5);
    run_detection(a, sentences);
}

namespace {

// Records the bar's values for tests and callers while forwarding to the window.
class RecordingFrontEnd final : public analysis::RunFrontEnd {
public:
    RecordingFrontEnd(ProgressWindow& w, std::vector<int>& values, const std::function<void(ProgressWindow&)>& started)
        : window_(w), values_(values), started_(started)
    {
    }
    void open(std::size_t total) override
    {
        // Clearing here means the recorded values belong only to the latest run.
        values_.clear();
        window_.open(total);
        // The callback runs after the window has been opened, so it sees a window ready for
        // progress.
        if (started_) started_(window_);
    }
    bool poll_cancel(std::chrono::milliseconds wait) override { return window_.poll_cancel(wait); }
    void progress(std::size_t done) override
    {
        window_.progress(done);
        // Records the bar's value after the window has applied this progress step.
        values_.push_back(window_.bar->value());
    }
    void close() override { window_.close(); }

private:
    ProgressWindow& window_;
    std::vector<int>& values_;
    const std::function<void(ProgressWindow&)>& started_;
};

}  // namespace

void App::run_detection(analysis::TextAIAnalyse& analyser, const analysis::TextList& sentences)
{
    ProgressWindow progress;
    RecordingFrontEnd front(progress, progress_values_, run_started_);
    // A copy is taken so that filling in sleep below leaves the app's pacing_ unchanged.
    analysis::RunPacing pacing = pacing_;
    // The pause after each sentence keeps serving the progress window, so it repaints and can be moved; a
    // click on "取消" in the pause is taken at the next sentence's poll.
    if (!pacing.sleep) pacing.sleep = [&progress](double seconds) { progress.serve_for(seconds); };
    analysis::DetectionRun run({.service = analyser.client.get()}, *analyser.report, nullptr, std::move(pacing), *trace_);
    // Set before run starts, so findings are saved as each one arrives.
    run.save_each_finding();
    analysis::RunSummary summary = run.run(sentences, front).summary;
    // The report path is filled in after the run, from the analyser's report, so both message
    // kinds can name it.
    summary.report_path = analysis::full_report_path(analyser.report_path());
    QStringList lines;
    // A stopped run shows only the stopped lines under an error title. The closing lines are shown
    // only when it finished.
    if (summary.stopped()) {
        for (const auto& l : analysis::stopped_lines(summary)) lines << qs(l);
        tell(QStringLiteral("错误提示"), lines);
        return;
    }
    for (const auto& l : analysis::closing_lines(summary)) lines << qs(l);
    tell(QStringLiteral("提示"), lines);
}

void App::save_config()
{
    const std::string app_id = u8(window_->app_id->text());
    const std::string api_key = u8(window_->api_key->text());
    const std::string secret_key = u8(window_->secret_key->text());
    if (!credentials_complete(app_id, api_key, secret_key)) {
        tell(QStringLiteral("错误提示"), {QStringLiteral("请检查你的api相关信息是否填写完成")});
        return;
    }
    // The secret goes to the credential store, the rest to info.pkl: both or neither.
    const platform::Result<std::string> previous = store_->load();
    // A failed store save returns before the file is written, so info.pkl keeps its earlier
    // contents.
    if (const platform::Outcome saved = store_->save(secret_key); !saved) {
        tell(QStringLiteral("错误提示"), {QStringLiteral("保存失败：SECRET_KEY无法存入系统密钥环"), qs(saved.message()),
                                          QStringLiteral("info.pkl没有改动")});
        return;
    }
    // The secret slot is left empty, so the file written here never holds the secret key.
    const settings::ConfigRecord record{app_id, api_key, std::nullopt, window_->split_type->isChecked()};
    if (const platform::Outcome written = platform::replace_file_atomically(
            config_path_, settings::encode_config(record), platform::real_file_ops(), settings::config_file_mode);
        !written) {
        // Put the store back as it was, so it and the file still agree.
        if (previous) (void)store_->save(*previous);
        tell(QStringLiteral("错误提示"), {QStringLiteral("保存失败：无法写入info.pkl"), qs(written.message())});
        return;
    }
    // This notice closes itself after 3 seconds.
    tell(QStringLiteral("提示"), {QStringLiteral("保存完毕"), QStringLiteral("已经生成一个info.pkl文件到本地")}, 3);
}

void App::load_config()
{
    // A missing file is caught before reading, so it gets its own message rather than a read
    // failure.
    if (!platform::file_info(config_path_)) {
        tell(QStringLiteral("错误提示"),
             {QStringLiteral("没有找到你的配置文件info.pkl"), QStringLiteral("请检查你的文件是否在当前路径")});
        return;
    }
    const platform::Result<settings::ConfigRecord> record = settings::load_config(config_path_);
    // The window fields are set only after a successful load, so a failed read leaves them as they
    // were.
    if (!record) {
        tell(QStringLiteral("错误提示"),
             {QStringLiteral("配置文件info.pkl无法读取，没有载入任何内容"), qs(record.message())});
        return;
    }
    std::string secret;
    // A secret stored in the file takes priority. Otherwise the store is asked, and if that fails
    // too, the secret field is cleared to empty.
    if (record->secret_key) {
        secret = *record->secret_key;
    } else if (const platform::Result<std::string> stored = store_->load()) {
        secret = *stored;
    }
    window_->app_id->setText(qs(record->app_id));
    window_->api_key->setText(qs(record->api_key));
    window_->secret_key->setText(qs(secret));
    window_->split_type->setChecked(record->split_type);
    tell(QStringLiteral("提示"), {QStringLiteral("配置文件载入完毕")}, 3);
}

}  // namespace frontend
