// Windows only: file names the ANSI code page cannot hold, a report held open by another program, the lock
// between writers, and where the per-user folders are.

#include "docx/docx_reader.h"
#include "docx/docx_report.h"
#include "fixtures/docx_builder.h"
#include "platform/atomic_file.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

using platform::path_from_utf8;
using platform::utf8_from_path;

// A handle on path that lets others read it but neither write, rename nor remove it, as Word keeps an open
// document.
struct HeldOpen {
    // Opens for reading and writing but shares only reading, so while it lives, other opens for
    // writing or deleting fail. A failed open leaves INVALID_HANDLE_VALUE, which the destructor
    // skips.
    explicit HeldOpen(const std::string& path)
        : handle(::CreateFileW(path_from_utf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldOpen()
    {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
    HANDLE handle;
};

int files_in(const std::filesystem::path& folder)
{
    // Counts every entry in folder, files and subfolders alike.
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

struct NameCase {
    const char* label;
    const char* folder;
    const char* file;
};

class ChineseNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ChineseNames, documentWrittenAndReadBackUnderItsOwnName)
{
    fixtures::TempDir dir;
    // The folder name also goes through UTF-8, joined with a forward slash.
    const std::string folder = utf8_from_path(dir.path()) + "/" + GetParam().folder;
    // make_folder returns 0 on success.
    ASSERT_EQ(platform::make_folder(folder, 0777), 0);
    const std::string path = folder + "/" + GetParam().file;

    // Written through replace_file_atomically; the folder count at the end checks that its
    // temporary file is gone.
    ASSERT_TRUE(platform::replace_file_atomically(path, fixtures::make_docx(fixtures::para("第一段文字。"))));
    const auto info = platform::file_info(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, platform::FileKind::regular);
    // The wide-character API sees exactly that name: nothing was squeezed through a code page.
    EXPECT_TRUE(std::filesystem::exists(path_from_utf8(path)));
    const auto doc = platform::open_docx(path);
    ASSERT_TRUE(doc) << doc.message();
    ASSERT_EQ(doc->paragraphs.size(), 1u);
    EXPECT_EQ(doc->paragraphs[0].text, "第一段文字。");
    EXPECT_EQ(files_in(path_from_utf8(folder)), 1) << "no temporary file stays behind";
}

// Names that mix scripts and an emoji, plus a space and parentheses in the last. Each label
// becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Windows, ChineseNames,
                         ::testing::Values(NameCase{"chinese", "澄文匣 测试", "项目总结报告.docx"},
                                           NameCase{"outside_gbk", "한국어 文件夹", "emoji😀報告.docx"},
                                           NameCase{"backslash_inside", "子文件夹", "说明 (1).docx"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(WindowsPaths, separatorsAndDrivesComeBackWithForwardSlashes)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Drive paths, UNC shares and relative paths all come back with / only; a share's leading pair
    // of separators stays a pair.
    for (const Case c : {Case{"C:\\文档\\报告.docx", "C:/文档/报告.docx"}, Case{"\\\\服务器\\共享\\a.docx", "//服务器/共享/a.docx"},
                         Case{"相对\\路径.docx", "相对/路径.docx"}}) {
        EXPECT_EQ(utf8_from_path(path_from_utf8(c.in)), c.out) << c.in;
    }
    // Either separator counts: in C:\a/b\c.docx, the last one is the backslash at index 6, just
    // before c.
    EXPECT_EQ(platform::last_separator("C:\\a/b\\c.docx"), 6u);
}

TEST(WindowsReport, heldOpenByAnotherProgram_saysSoAndKeepsTheOldReport)
{
    fixtures::TempDir dir;
    const std::string report = utf8_from_path(dir.path()) + "/分析结果.docx";
    const platform::ReportParagraph line{false, {{"旧的一条", false}}};
    // The first append creates the report; its bytes are kept for comparison after the failed
    // append.
    ASSERT_TRUE(platform::append_to_report(report, {line}));
    const std::string before = fixtures::read_file(path_from_utf8(report));

    HeldOpen word(report);
    ASSERT_NE(word.handle, INVALID_HANDLE_VALUE);
    // The second append cannot replace the held file. It must fail with replace_failed and a
    // message mentioning 其他程序 and 关闭, leave the old bytes intact and leave no temporary file
    // behind.
    const platform::Outcome saved =
        platform::append_to_report(report, {platform::ReportParagraph{false, {{"新的一条", true}}}});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.status(), platform::Status::replace_failed);
    EXPECT_NE(saved.message().find("其他程序"), std::string::npos) << saved.message();
    EXPECT_NE(saved.message().find("关闭"), std::string::npos) << saved.message();
    EXPECT_EQ(fixtures::read_file(path_from_utf8(report)), before);
    int temporaries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        temporaries += platform::is_temporary_file_for(utf8_from_path(entry.path().filename()), "分析结果.docx");
    EXPECT_EQ(temporaries, 0);
}

TEST(WindowsLock, secondWriterWaitsUntilTheFirstLetsGo)
{
    fixtures::TempDir dir;
    const std::string lock_path = utf8_from_path(dir.path()) + "/" + platform::lock_file_name_for("报告.docx");
    {
        // A zero wait makes acquire return at once.
        auto first = platform::FileLock::acquire(lock_path, std::chrono::milliseconds(0));
        ASSERT_TRUE(first);
        // While the first lock is held, the second try gives up after 50 ms with report_locked.
        auto second = platform::FileLock::acquire(lock_path, std::chrono::milliseconds(50));
        EXPECT_EQ(second.status(), platform::Status::report_locked);
    }
    // The first lock was released when its scope ended, so a fresh acquire succeeds at once.
    EXPECT_TRUE(platform::FileLock::acquire(lock_path, std::chrono::milliseconds(0)));
}

TEST(WindowsFolders, settingsRoamAndTheStoreStaysLocal)
{
    const char* roaming = std::getenv("APPDATA");
    const char* local = std::getenv("LOCALAPPDATA");
    // Both variables must be set, or the comparisons below have nothing to match.
    ASSERT_TRUE(roaming && local);
    const auto config = platform::user_folder(platform::UserFolder::config);
    const auto data = platform::user_folder(platform::UserFolder::data);
    ASSERT_TRUE(config && data);
    // equivalent compares folders as the file system sees them, not as strings, and throws if
    // either one is missing.
    EXPECT_TRUE(std::filesystem::equivalent(config->parent_path(), roaming));
    EXPECT_TRUE(std::filesystem::equivalent(data->parent_path(), local));
    EXPECT_EQ(config->filename(), "chengwenxia");
}

}  // namespace
