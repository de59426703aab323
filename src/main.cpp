// 澄文匣: the window program.
#include "frontend/app.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("澄文匣"));
    QGuiApplication::setDesktopFileName(QStringLiteral(CHENGWENXIA_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(CHENGWENXIA_APP_ID)));
    platform::QtMessagePresenter messages;
    frontend::App app(messages);
    app.window().show();
    app.run_loop();
    return 0;
}
