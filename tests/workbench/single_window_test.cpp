// One window: a later start hands its documents to the running window; the list and each document's state
// come back after a restart; Qt's own dialogs speak Chinese; 关于 names the version and the data; the time
// left and the status area's latest line are what assistive technology reads of them.

#include "fixtures/workbench_setup.h"
#include "workbench/app_setup.h"
#include "workbench/document_list_file.h"
#include "workbench/single_instance.h"
#include "workbench/workbench_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QUuid>

#include <filesystem>
#include <future>
#include <thread>

namespace fs = std::filesystem;
using workbench::DocumentState;

using fixtures::serve_until;

namespace {

QString private_server_name(const fixtures::TempDir& dir)
{
    return fixtures::qpath(dir / "instance");
}

#ifdef _WIN32
#define SKIP_WITHOUT_ONE_WINDOW()                                                                \
    GTEST_SKIP() << "the Windows build's Qt has no network module, so no local socket: each start " \
                    "opens a window of its own"
#else
#define SKIP_WITHOUT_ONE_WINDOW() static_cast<void>(0)
#endif

}  // namespace

TEST(SingleWindow, aLaterStartHandsItsDocumentsToTheRunningWindow)
{
    SKIP_WITHOUT_ONE_WINDOW();
    fixtures::TempDir dir;
    const QString name = private_server_name(dir);
    // No window yet: nobody takes the documents.
    EXPECT_FALSE(workbench::hand_to_running(name, {QStringLiteral("/tmp/一.docx")}, 500));

    workbench::InstanceServer server(name);
    ASSERT_TRUE(server.listening());
    QList<QStringList> received;
    QObject::connect(&server, &workbench::InstanceServer::documents_received,
                     [&](const QStringList& paths) { received << paths; });
    const QStringList paths = {QStringLiteral("/文档/项目 总结.docx"), QStringLiteral("/文档/通知,第二版.doc")};
    // The later start runs in a process of its own; here on a thread, while the window serves its events.
    auto handed = std::async(std::launch::async, [&] { return workbench::hand_to_running(name, paths); });
    ASSERT_TRUE(serve_until([&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(handed.get());
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.front(), paths);

    // A start without documents only brings the window forward.
    auto bare = std::async(std::launch::async, [&] { return workbench::hand_to_running(name, {}); });
    ASSERT_TRUE(serve_until([&] { return bare.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(bare.get());
    ASSERT_EQ(received.size(), 2);
    EXPECT_TRUE(received.back().isEmpty());
}

TEST(SingleWindow, aSocketLeftByAWindowThatDiedIsTakenOver)
{
    SKIP_WITHOUT_ONE_WINDOW();
    fixtures::TempDir dir;
    const QString name = private_server_name(dir);
    fixtures::write_file(dir / "instance", "");  // where the socket of a killed window would be
    workbench::InstanceServer server(name);
    EXPECT_TRUE(server.listening());
}

TEST(SingleWindow, theListAndEachStateComeBackAfterARestart)
{
    fixtures::TempDir dir;
    fakes::MemoryStore secrets;
    const auto environment = [&] {
        workbench::WorkbenchEnvironment env = fixtures::window_environment(dir, secrets);
        env.documents_path = fixtures::qpath(dir / "data" / "workbench-documents.json");
        return env;
    };
    {
        workbench::WorkbenchSettings s = fixtures::reporting_into(dir.path());
        s.engine = analysis::Engine::local;
        workbench::save_settings(environment().settings_path, s);
    }
    fixtures::write_file(dir / "好.docx", fixtures::make_docx(fixtures::para("我们要再接再励，争取更大的胜利和新的成绩。")));
    fixtures::write_file(dir / "坏.docx", "不是文档");
    fixtures::write_file(dir / "笔记.txt", "文字");
    fixtures::write_file(dir / "未检.docx", fixtures::make_docx(fixtures::para("今天天气很好。")));
    {
        workbench::WorkbenchWindow window(environment());
        window.add_paths({dir / "好.docx", dir / "坏.docx", dir / "笔记.txt"});
        ASSERT_TRUE(window.start_check());
        ASSERT_TRUE(serve_until([&] { return !window.running(); }));
        window.add_paths({dir / "未检.docx"});
        ASSERT_EQ(window.documents.entry(1).state, DocumentState::failed);
        window.close();
    }
#ifndef _WIN32  // Windows files have no permission bits: the list is private by its folder (%LOCALAPPDATA%)
    EXPECT_EQ(std::filesystem::status(dir / "data" / "workbench-documents.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif

    workbench::WorkbenchWindow again(environment());
    ASSERT_EQ(again.documents.rowCount(), 4);
    const std::vector<std::pair<fs::path, DocumentState>> expected = {{dir / "好.docx", DocumentState::done},
                                                                      {dir / "坏.docx", DocumentState::failed},
                                                                      {dir / "笔记.txt", DocumentState::skipped},
                                                                      {dir / "未检.docx", DocumentState::waiting}};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(again.documents.entry(r).path, expected[static_cast<std::size_t>(r)].first);
        EXPECT_EQ(again.documents.entry(r).state, expected[static_cast<std::size_t>(r)].second) << r;
    }
    EXPECT_FALSE(again.documents.entry(1).reason.isEmpty());  // why it failed is kept too
    // The next 开始检测 takes the one never checked, as it would have before the restart.
    ASSERT_TRUE(again.start_check());
    ASSERT_TRUE(serve_until([&] { return !again.running(); }));
    EXPECT_EQ(again.documents.entry(3).state, DocumentState::done);
}

TEST(SingleWindow, aDamagedListRestoresNothing)
{
    workbench::DocumentModel model;
    for (const char* bytes : {"", "not json", "{\"documents\": 5}", "[1, 2]", "{\"documents\": [{\"path\": 7}]}"}) {
        EXPECT_EQ(workbench::restore_document_list(QByteArray(bytes), model), 0) << bytes;
    }
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(WorkbenchLanguage, qtsOwnButtonsSpeakChinese)
{
    const auto translator = workbench::install_qt_translations(QLocale(QLocale::Chinese, QLocale::China));
    ASSERT_NE(translator, nullptr) << "qtbase_zh_CN not found (Debian package qt6-translations-l10n)";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:").contains(QStringLiteral("文件名")), true);
}

TEST(WorkbenchLanguage, aboutNamesTheVersionAndTheDataWithTheirLicences)
{
    fixtures::TempDir dir;
    fakes::MemoryStore secrets;
    workbench::WorkbenchEnvironment env = fixtures::window_environment(dir, secrets);
    workbench::WorkbenchWindow window(std::move(env));
    const QString about = window.about_text();
    EXPECT_TRUE(about.contains(workbench::version())) << about.toStdString();
    EXPECT_FALSE(workbench::version().isEmpty());
    for (const char* part : {"jieba", "MIT", "ECSpell", "Unihan", "Unicode 许可证", "libime", "LGPL-2.1"})
        EXPECT_TRUE(about.contains(QString::fromUtf8(part))) << part;
    // Where the licences' full texts are: beside the program on Windows, the package's copyright file elsewhere.
#ifdef _WIN32
    EXPECT_TRUE(about.contains(QStringLiteral("licenses 文件夹"))) << about.toStdString();
    EXPECT_FALSE(about.contains(QStringLiteral("/usr/share"))) << about.toStdString();
    // The model is shipped with the program there, not read from a Debian package.
    EXPECT_TRUE(about.contains(QStringLiteral("data\\libime"))) << about.toStdString();
    EXPECT_FALSE(about.contains(QStringLiteral("按安装位置读取"))) << about.toStdString();
#else
    EXPECT_TRUE(about.contains(QStringLiteral("/usr/share/doc/chengwenxia/copyright"))) << about.toStdString();
#endif
}

TEST(WorkbenchLanguage, timeLeftAndStatusChangesAreToldToAssistiveTechnology)
{
    fixtures::TempDir dir;
    fakes::MemoryStore secrets;
    workbench::WorkbenchEnvironment env = fixtures::window_environment(dir, secrets);
    workbench::WorkbenchSettings s = fixtures::reporting_into(dir.path());
    s.engine = analysis::Engine::local;
    workbench::save_settings(env.settings_path, s);
    workbench::WorkbenchWindow window(std::move(env));
    // Nothing to check: the window says so in the status area.
    EXPECT_FALSE(window.start_check());
    fixtures::write_file(dir / "一.docx", fixtures::make_docx(fixtures::para("今天我们讨论了项目的进度安排和下一步的工作。")));
    window.add_paths({dir / "一.docx"});
    ASSERT_TRUE(window.start_check());
    ASSERT_TRUE(serve_until([&] { return !window.running(); }));
    window.add_paths({dir / "一.docx"});  // listed already: the status area says so
    // What a screen reader reads of each: the label's name, then what it says now. (The change events
    // themselves reach only a running accessibility bridge: the end-to-end test listens for them.)
    const auto read = [](QWidget* w, QAccessible::Text t) { return QAccessible::queryAccessibleInterface(w)->text(t); };
    EXPECT_FALSE(window.time_left->text().isEmpty());
    EXPECT_EQ(read(window.time_left, QAccessible::Name), QStringLiteral("剩余时间"));
    EXPECT_EQ(read(window.time_left, QAccessible::Description), window.time_left->text());
    EXPECT_EQ(read(window.status, QAccessible::Name), QStringLiteral("状态"));
    const QStringList lines = window.status_text().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.back().contains(QStringLiteral("没有新的文档"))) << lines.back().toStdString();
    EXPECT_EQ(read(window.status, QAccessible::Description), lines.back());
    // The name stays the label's: a screen reader says which control changed, then what it says now.
    EXPECT_EQ(window.status->accessibleName(), QStringLiteral("状态"));
}
