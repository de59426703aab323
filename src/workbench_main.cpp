// 澄文匣工作台: the workbench program. Documents named on the command line are listed at once.
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform_qt/ui_helpers.h"
#include "workbench/workbench_window.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    platform::remove_temporary_file_on_termination(true);
    QApplication::setApplicationName(QStringLiteral("澄文匣工作台"));
    QGuiApplication::setDesktopFileName(QStringLiteral(CHENGWENXIA_WORKBENCH_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(CHENGWENXIA_APP_ID)));
    workbench::WorkbenchWindow window;
    std::vector<std::filesystem::path> named;
    for (const QString& arg : QApplication::arguments().mid(1)) named.push_back(platform::path_from_utf8(platform::u8(arg)));
    if (!named.empty()) window.add_paths(named);
    window.show();
    return QApplication::exec();
}
