// 澄文匣: the window program.
#include "frontend/app.h"
#include "platform/atomic_file.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    // Closed from outside mid-save, the window leaves no half-written temporary file behind.
    platform::remove_temporary_file_on_termination(true);
    QApplication::setApplicationName(QStringLiteral("澄文匣"));
    QGuiApplication::setDesktopFileName(QStringLiteral(CHENGWENXIA_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(CHENGWENXIA_APP_ID)));
    platform::QtMessagePresenter messages;
    frontend::App app(messages);
    app.window().show();
    app.run_loop();
    return 0;
}
