/*
 * Shows a run's progress and lets the user cancel it, acting as the run's front end. A click on 取消
 * or closing the window only sets cancelled_. The run sees that flag when it calls poll_cancel,
 * which serves events for up to the given wait. open resets the bar and the flag; progress moves
 * the bar and repaints without handling input.
 */
#include "frontend/progress_window.h"

#include "platform_qt/ui_helpers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace frontend {

ProgressWindow::ProgressWindow()
{
    setWindowTitle(QStringLiteral("进度条"));
    setFont(platform::my_font_style1());
    auto* label = new QLabel(QStringLiteral("处理进度条"));
    label->setFont(platform::my_font_style1());
    bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("bar"));
    bar->setOrientation(Qt::Horizontal);
    bar->setMinimum(0);
    bar->setFixedSize(QFontMetrics(platform::my_font_style1()).horizontalAdvance(QLatin1Char('x')) * 50, 20);
    label->setBuddy(bar);
    cancel_button = new QPushButton(QStringLiteral("取消"));
    cancel_button->setObjectName(QStringLiteral("cancel"));
    cancel_button->setFont(platform::my_font_style1());
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancelled_ = true; });

    auto* rows = new QVBoxLayout(this);
    auto* first = new QHBoxLayout;
    first->addWidget(label);
    first->addWidget(bar);
    rows->addLayout(first);
    rows->addWidget(cancel_button, 0, Qt::AlignLeft);
}

void ProgressWindow::open(std::size_t total)
{
    bar->setMaximum(static_cast<int>(total));
    bar->setValue(0);
    // A cancel from the previous run must not stop this one.
    cancelled_ = false;
    // An empty run is over before it could be seen.
    if (total > 0) show();
}

bool ProgressWindow::poll_cancel(std::chrono::milliseconds wait)
{
    QElapsedTimer timer;
    timer.start();
    // The do-while serves events at least once, even for a zero wait, and returns as soon as a
    // cancel is seen.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(wait.count()));
        if (cancelled_) return true;
    } while (timer.elapsed() < wait.count());
    return cancelled_;
}

void ProgressWindow::serve_for(double seconds)
{
    // A local loop sleeps until an event or the timer comes, so the pause costs no processor time.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void ProgressWindow::progress(std::size_t done)
{
    bar->setValue(static_cast<int>(done));
    // Repaint now; clicks still wait for the next poll.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressWindow::close()
{
    QWidget::close();
}

// The window's own close button counts as a cancel.
void ProgressWindow::closeEvent(QCloseEvent* event)
{
    cancelled_ = true;
    event->accept();
}

}  // namespace frontend
