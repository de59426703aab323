#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

#include <deque>
#include <optional>

namespace frontend {

// What the main loop reacts to. Typing, choosing a file and ticking the box are not events.
enum class Event {
    usage,        // 菜单 → 使用说明
    updates,      // 菜单 → 更新记录
    load_config,  // 文件 → 载入配置
    save_config,  // 文件 → 保存配置
    start,        // 开始检测
    quit,         // 退出
    closed,       // the window was closed
};

// The main window: credentials, document path, the splitting option, menus and buttons. Its menu items and
// buttons queue events; the loop reads them one at a time.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();

    // The next queued event, waiting without limit while serving the window.
    Event wait_event();
    // Queues an event (the window's own signals do this; tests may too).
    void post(Event e) { queue_.push_back(e); }
    bool has_event() const { return !queue_.empty(); }

    QLineEdit* app_id;
    QLineEdit* api_key;
    QLineEdit* secret_key;
    QLineEdit* file_name;
    QCheckBox* split_type;
    QPushButton* choose_file;
    QPushButton* start_button;
    QPushButton* quit_button;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::deque<Event> queue_;
};

}  // namespace frontend
