// 澄文匣工作台: the workbench program. Documents named on the command line are listed at once; when the
// workbench is open already, they go to that window and this start ends.
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform_qt/ui_helpers.h"
#include "workbench/app_setup.h"
#include "workbench/document_list_file.h"
#include "workbench/single_instance.h"
#include "workbench/workbench_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv)
{
    // Answered before any window or display is touched.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg == "--version") {
            std::printf("chengwenxia-workbench (澄文匣工作台) %s\n", CHENGWENXIA_VERSION);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(workbench::usage_text().toUtf8().constData(), stdout);
            return 0;
        }
    }

    QApplication qt(argc, argv);
    const auto translator = workbench::install_qt_translations(QLocale());
    QApplication::setApplicationName(QStringLiteral("澄文匣工作台"));
    QApplication::setApplicationVersion(workbench::version());
    QGuiApplication::setDesktopFileName(QStringLiteral(CHENGWENXIA_WORKBENCH_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(CHENGWENXIA_APP_ID)));

    // What is left after Qt took its own options: the documents, as absolute paths (the running window may
    // work in another folder).
    QStringList named;
    bool options_over = false;
    for (const QString& arg : QApplication::arguments().mid(1)) {
        if (!options_over && arg == QLatin1String("--")) {
            options_over = true;
            continue;
        }
        if (!options_over && arg.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "chengwenxia-workbench: 未知选项 / unknown option: %s\n\n%s", arg.toUtf8().constData(),
                         workbench::usage_text().toUtf8().constData());
            return 2;
        }
        named << QFileInfo(arg).absoluteFilePath();
    }
    const QString server_name = workbench::instance_server_name();
    if (workbench::hand_to_running(server_name, named)) return 0;

    platform::remove_temporary_file_on_termination(true);
    workbench::WorkbenchEnvironment environment;
    environment.documents_path = workbench::default_document_list_path();
    workbench::WorkbenchWindow window(std::move(environment));
    const auto add = [&window](const QStringList& paths) {
        std::vector<std::filesystem::path> list;
        for (const QString& p : paths) list.push_back(platform::path_of(p));
        if (!list.empty()) window.add_paths(list);
    };
    workbench::InstanceServer server(server_name);
    QObject::connect(&server, &workbench::InstanceServer::documents_received, &window, [&](const QStringList& paths) {
        add(paths);
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    add(named);
    window.show();
    return QApplication::exec();
}
