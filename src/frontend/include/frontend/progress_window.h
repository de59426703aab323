#pragma once

#include "analysis/detection_run.h"

#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

namespace frontend {

// The progress window of a run: a label, the bar and a cancel button. Clicks are read only at each poll.
class ProgressWindow final : public QWidget, public analysis::RunFrontEnd {
    Q_OBJECT
public:
    ProgressWindow();

    void open(std::size_t total) override;
    bool poll_cancel(std::chrono::milliseconds wait) override;
    void progress(std::size_t done) override;
    void close() override;
    // Serves the window's events (repaints, moves, clicks) for that long. A click on "取消" is remembered for
    // the next poll.
    void serve_for(double seconds);

    QProgressBar* bar;
    QPushButton* cancel_button;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool cancelled_ = false;
};

}  // namespace frontend
