/*
 * Builds the main window and turns its menu items and buttons into queued Event values. A click or
 * menu choice only posts to queue_. wait_event runs Qt's event loop until something is queued and
 * hands events back oldest first, so the work runs outside the signal handlers. Closing the window
 * posts closed instead of ending the program. Choosing a file is handled in place: it fills
 * file_name and posts nothing.
 */
#include "frontend/main_window.h"

#include "platform_qt/ui_helpers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace frontend {

namespace {

// With chars above 0 the width is fixed at that many 'x' widths plus 4 pixels, so the credential
// labels line up; 0 leaves it free.
QLabel* make_label(const QString& text, QWidget* buddy, int chars)
{
    auto* label = new QLabel(text);
    label->setFont(platform::my_font_style1());
    if (chars > 0) label->setFixedWidth(QFontMetrics(label->font()).horizontalAdvance(QLatin1Char('x')) * chars + 4);
    // Screen readers announce the entry by its label.
    label->setBuddy(buddy);
    return label;
}

// The object name comes from key, so the entry can be looked up with findChild.
QLineEdit* make_entry(const char* key)
{
    auto* entry = new QLineEdit;
    entry->setObjectName(QLatin1String(key));
    entry->setFont(platform::my_font_style1());
    // No accessible name of its own: screen readers take it from the buddy label.
    return entry;
}

}  // namespace

MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("澄文匣V1.1"));
    setFont(platform::my_font_style1());

    auto* menu = menuBar()->addMenu(QStringLiteral("&菜单"));
    auto* file_menu = menuBar()->addMenu(QStringLiteral("&文件"));
    menuBar()->setFont(platform::my_font_style1());
    for (QMenu* m : {menu, file_menu}) {
        m->setTearOffEnabled(true);
        m->setFont(platform::my_font_style1());
    }
    // Menu items only post events; the handler runs when the loop reads them.
    connect(menu->addAction(QStringLiteral("使用说明")), &QAction::triggered, this, [this] { post(Event::usage); });
    connect(menu->addAction(QStringLiteral("更新记录")), &QAction::triggered, this, [this] { post(Event::updates); });
    connect(file_menu->addAction(QStringLiteral("载入配置")), &QAction::triggered, this,
            [this] { post(Event::load_config); });
    connect(file_menu->addAction(QStringLiteral("保存配置")), &QAction::triggered, this,
            [this] { post(Event::save_config); });

    app_id = make_entry("app_id");
    api_key = make_entry("api_key");
    secret_key = make_entry("secret_key");
    // Only the secret key is masked; app_id and api_key stay readable.
    secret_key->setEchoMode(QLineEdit::Password);
    file_name = make_entry("file_name");
    // Wide enough for about 51 'x' characters plus 8 pixels.
    file_name->setMinimumWidth(QFontMetrics(file_name->font()).horizontalAdvance(QLatin1Char('x')) * 51 + 8);

    choose_file = new QPushButton(QStringLiteral("选择文件"));
    start_button = new QPushButton(QStringLiteral("开始检测"));
    split_type = new QCheckBox(QStringLiteral("中文分号分句"));
    split_type->setObjectName(QStringLiteral("split_type"));
    split_type->setChecked(false);
    quit_button = new QPushButton(QStringLiteral("退出"));
    for (QWidget* w : std::initializer_list<QWidget*>{choose_file, start_button, split_type, quit_button})
        w->setFont(platform::my_font_style1());
    choose_file->setObjectName(QStringLiteral("choose_file"));
    start_button->setObjectName(QStringLiteral("start"));
    quit_button->setObjectName(QStringLiteral("quit"));

    connect(choose_file, &QPushButton::clicked, this, [this] {
        // A cancelled dialog returns an empty path, which leaves the old text in place.
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择文件"));
        if (!path.isEmpty()) file_name->setText(path);
    });
    connect(start_button, &QPushButton::clicked, this, [this] { post(Event::start); });
    connect(quit_button, &QPushButton::clicked, this, [this] { post(Event::quit); });

    auto* central = new QWidget;
    auto* rows = new QVBoxLayout(central);
    // The trailing stretch keeps each row's widgets packed to the left.
    auto row = [rows](std::initializer_list<QWidget*> widgets) {
        auto* h = new QHBoxLayout;
        for (QWidget* w : widgets) h->addWidget(w);
        h->addStretch(1);
        rows->addLayout(h);
    };
    row({make_label(QStringLiteral("APP_ID:"), app_id, 12), app_id});
    row({make_label(QStringLiteral("API_KEY"), api_key, 12), api_key});
    row({make_label(QStringLiteral("SECRET_KEY"), secret_key, 12), secret_key});
    row({make_label(QStringLiteral("文件位置"), file_name, 0), file_name});
    row({choose_file, start_button, split_type, quit_button});
    setCentralWidget(central);

    // Keyboard order follows the rows.
    QWidget* order[] = {app_id, api_key, secret_key, file_name, choose_file, start_button, split_type, quit_button};
    // Chains neighbouring pairs; stopping at i + 1 keeps order[i + 1] inside the array.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    app_id->setFocus();
}

// WaitForMoreEvents sleeps until input arrives rather than spinning; any events a click posts are
// picked up on the next check.
Event MainWindow::wait_event()
{
    while (queue_.empty()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const Event e = queue_.front();
    queue_.pop_front();
    return e;
}

// The close goes ahead; the loop learns of it through the closed event.
void MainWindow::closeEvent(QCloseEvent* event)
{
    post(Event::closed);
    event->accept();
}

}  // namespace frontend
