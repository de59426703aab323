// 澄文匣: the window program.
#include "frontend/app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("澄文匣"));
    platform::QtMessagePresenter messages;
    frontend::App app(messages);
    app.window().show();
    app.run_loop();
    return 0;
}
