// A file's path as Qt hands it to the windows (a dialog, a drop, the command line), as the system's path: the
// file it names is the one opened, Chinese and other names outside the ANSI code page included.
#include "fixtures/docx_builder.h"
#include "platform/file_system.h"
#include "platform_qt/ui_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <filesystem>

namespace fs = std::filesystem;

TEST(QtPaths, aNameFromADialogOrADropOpensTheFileItNames)
{
    fixtures::TempDir dir;
    const fs::path folder = dir / u8"澄文匣 测试";
    fs::create_directories(folder);
    for (const std::string name : {"项目总结报告 初稿.docx", "emoji😀報告.docx", "한국어 문서.docx"}) {
        SCOPED_TRACE(name);
        const fs::path file = folder / fixtures::u8path(name);
        fixtures::write_file(file, name);
        // What a dialog returns, and what a drop carries.
        const QString chosen = QDir::fromNativeSeparators(platform::qs(platform::utf8_from_path(file)));
        const QString dropped = QUrl::fromLocalFile(chosen).toLocalFile();
        for (const QString& given : {chosen, dropped, QDir::toNativeSeparators(chosen)}) {
            ASSERT_TRUE(QFileInfo::exists(given)) << platform::u8(given);
            const fs::path path = platform::path_of(given);
            EXPECT_TRUE(fs::equivalent(path, file)) << platform::u8(given);
            EXPECT_EQ(path.filename(), fixtures::u8path(name));
            EXPECT_EQ(fixtures::read_file(path), name);
        }
    }
}
