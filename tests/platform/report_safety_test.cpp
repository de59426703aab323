// The report file against an unlucky or hostile file system: other writers, pipes, permissions, links,
// leftovers of killed runs.
#include "analysis/report.h"
#include "docx/docx_reader.h"
#include "docx/docx_report.h"
#include "fixtures/docx_builder.h"
#include "fixtures/named_pipe.h"
#include "fixtures/other_process.h"
#include "platform/atomic_file.h"
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Status;

namespace {

// One report entry for a sentence, built through the same path a service reply takes: a single
// fragment over characters 0 to 2 with an empty original and an empty correction.
std::vector<platform::ReportParagraph> entry(const std::string& sentence)
{
    analysis::CorrectionReply r;
    r.text = sentence;
    r.item.vec_fragment.push_back({0, 2, "", ""});
    r.item.correct_query = sentence;
    return analysis::entry_paragraphs(r);
}

// Each test gets a fresh temporary folder as its working folder, so the relative report path lands
// inside it. The constructor creates the report's folder first.
struct ReportSafety : testing::Test {
    fixtures::TempDir dir;
    fixtures::ScopedCwd cwd{dir.path()};
    const std::string report = "分析结果/项目总结报告.docx";
    const std::vector<platform::ReportParagraph> finding = entry("我们明天上午开会。");

    ReportSafety() { fs::create_directories(u8"分析结果"); }

    static std::size_t paragraphs_in(const std::string& path)
    {
        const auto doc = platform::open_docx(path);
        // Returns 0 for a file that cannot be opened, so a count comparison fails instead of the
        // test crashing.
        return doc ? doc->paragraphs.size() : 0;
    }
    // The names in a folder given as UTF-8 text.
    static std::set<std::string> names_in(const std::string& folder)
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(fixtures::u8path(folder)))
            names.insert(e.path().filename().string());
        return names;
    }
#ifndef _WIN32
    static unsigned mode_of(const std::string& path)
    {
        struct stat st {};
        // Masks to the permission bits so the file type is left out; returns 0 if stat fails.
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
#endif
};

}  // namespace

TEST_F(ReportSafety, aSecondWriterWaitsForTheLockAndAKilledHolderBlocksNothing)
{
    ASSERT_TRUE(platform::append_to_report(report, finding));
    const std::string before = fixtures::read_file(report);

    // The lock is a hidden file named after the report, beside it. Another process holds it, so
    // this process's own locks do not count.
    fixtures::LockHolder holder("分析结果/.项目总结报告.docx.lock");
    ASSERT_TRUE(holder.holding());
    // With a 300 ms wait limit, the save gives up with report_locked and leaves the report byte
    // for byte as it was.
    const auto waited = platform::append_to_report(report, finding, platform::real_file_ops(), 300ms);
    EXPECT_EQ(waited.status(), Status::report_locked);
    EXPECT_EQ(fixtures::read_file(report), before) << "written without the lock";

    // Once the holder is killed, the system releases its lock, so the stale lock file does not
    // block the next save.
    holder.kill();
    const auto after_kill = platform::append_to_report(report, finding, platform::real_file_ops(), 300ms);
    EXPECT_TRUE(after_kill) << after_kill.message();
    EXPECT_GT(paragraphs_in(report), 0u);
}

TEST_F(ReportSafety, aNamedPipeAtTheReportPathIsRefusedWithoutWaiting)
{
    fixtures::NamedPipe pipe(report);
    // The pipe is made before this check, and the test is skipped where the system cannot make
    // one.
    if (!fixtures::NamedPipe::possible) GTEST_SKIP() << fixtures::NamedPipe::why_not;
    ASSERT_TRUE(pipe.made());
    const auto refused = platform::append_to_report(report, finding);
    // `released` would be true only if something had opened the pipe. It stays false, so the save
    // refused the pipe without blocking on it.
    EXPECT_FALSE(pipe.released()) << "the save waited on the pipe";
    EXPECT_EQ(refused.status(), Status::report_read_failed);
    EXPECT_EQ(refused.failure().cause, Status::not_regular_file);
    EXPECT_NE(refused.message().find("这不是一个普通文件"), std::string::npos) << refused.message();
    EXPECT_TRUE(fs::is_fifo(report));
}

TEST_F(ReportSafety, theReportKeepsItsPermissionsAndAReadOnlyOneIsNotReplaced)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have no permission bits (ReportSafety.aReadOnlyReportIsNotReplaced instead)";
#else
    // Each mode is set on a fresh report, and then a second save replaces the file. The
    // replacement must carry the mode over.
    for (const unsigned mode : {0600u, 0640u, 0664u}) {
        SCOPED_TRACE(mode);
        fs::remove(report);
        ASSERT_TRUE(platform::append_to_report(report, finding));
        ::chmod(report.c_str(), mode);
        ASSERT_TRUE(platform::append_to_report(report, finding));
        EXPECT_EQ(mode_of(report), mode);
    }
    ::chmod(report.c_str(), 0444);
    const std::string before = fixtures::read_file(report);
    const auto refused = platform::append_to_report(report, finding);
    EXPECT_EQ(refused.status(), Status::report_read_only);
    EXPECT_NE(refused.message().find("只读"), std::string::npos);
    EXPECT_EQ(fixtures::read_file(report), before);
    EXPECT_EQ(mode_of(report), 0444u);
#endif
}

#ifdef _WIN32
// Windows' read-only mark stands for the modes.
TEST_F(ReportSafety, aReadOnlyReportIsNotReplaced)
{
    ASSERT_TRUE(platform::append_to_report(report, finding));
    // On Windows, removing every write bit sets the file's read-only mark.
    const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(fixtures::u8path(report), read_only);
    const std::string before = fixtures::read_file(report);
    const auto refused = platform::append_to_report(report, finding);
    EXPECT_EQ(refused.status(), Status::report_read_only);
    EXPECT_NE(refused.message().find("只读"), std::string::npos) << refused.message();
    EXPECT_EQ(fixtures::read_file(report), before);
    EXPECT_EQ(fs::status(fixtures::u8path(report)).permissions() & fs::perms::all, read_only);
}
#endif

TEST_F(ReportSafety, aLinkedReportIsFollowedAndStaysALink)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need administrator rights or developer mode on Windows";
#endif
    fs::create_directories("elsewhere");
    ASSERT_TRUE(platform::append_to_report("elsewhere/real.docx", finding));
    const std::size_t one_entry = paragraphs_in("elsewhere/real.docx");
    // The link target is resolved from the link's own folder, so it names elsewhere/real.docx.
    fs::create_symlink("../elsewhere/real.docx", fixtures::u8path(report));

    const auto saved = platform::append_to_report(report, finding);
    ASSERT_TRUE(saved) << saved.message();
    EXPECT_TRUE(fs::is_symlink(fixtures::u8path(report)));
    // The paragraph count doubling shows the entry was appended to the target.
    EXPECT_EQ(paragraphs_in("elsewhere/real.docx"), 2 * one_entry);
    // The link's folder holds only the link: no lock file, temporary file or replaced regular file
    // is left there.
    EXPECT_EQ(names_in("分析结果"), std::set<std::string>{"项目总结报告.docx"});

    // A link to nothing: said so, and the link is left as it was.
    fs::remove("elsewhere/real.docx");
    // Once the target is gone, the save reports report_link_broken. It creates neither a file at
    // the target nor a regular file in place of the link.
    const auto broken = platform::append_to_report(report, finding);
    EXPECT_EQ(broken.status(), Status::report_link_broken);
    EXPECT_TRUE(fs::is_symlink(fixtures::u8path(report)));
    EXPECT_FALSE(fs::exists("elsewhere/real.docx"));
}

TEST_F(ReportSafety, leftoverTemporaryFilesOfThisReportAreRemovedAtTheNextSave)
{
    // These differ from this report's leftovers in the suffix, in the report name, or in the
    // missing leading dot, so they must survive the save.
    const std::set<std::string> others = {".项目总结报告.docx.tmp-short", ".会议纪要.docx.tmp-Ab12Cd",
                                          "项目总结报告.docx.tmp-Ab12Cd"};
    for (const auto& name : others)
        fixtures::write_file(fs::path(u8"分析结果") / fixtures::u8path(name), "not ours to remove");
    // Only this name matches a leftover of this report. It is made large so that its removal is
    // plain.
    fixtures::write_file(u8"分析结果/.项目总结报告.docx.tmp-Ab12Cd", std::string(100000, 'x'));

    ASSERT_TRUE(platform::append_to_report(report, finding));
    std::set<std::string> expected = others;
    // After the save, the leftover is gone, and the report and its lock file have been added.
    expected.insert({"项目总结报告.docx", ".项目总结报告.docx.lock"});
    EXPECT_EQ(names_in("分析结果"), expected);
}

TEST_F(ReportSafety, terminatedMidSaveLeavesNoTemporaryFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "a Windows process ended from outside runs none of its code; only the console's close, which a "
                    "test cannot send itself, reaches the handler";
#else
    ASSERT_TRUE(platform::append_to_report(report, finding));
    const std::string before = fixtures::read_file(report);

    // Half the new report is on disk when the signal comes.
    struct TerminatedMidWrite : platform::FileOps {
        // Writes half of the data and then raises SIGTERM, so the signal comes while the temporary
        // file is half written.
        bool write_all(int fd, std::string_view data) override
        {
            (void)FileOps::write_all(fd, data.substr(0, data.size() / 2));
            ::raise(SIGTERM);
            return false;
        }
    };
    // The save runs in a forked child so the signal ends only the child.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Called in the child before the save starts, so the termination handling is in place when
        // the signal comes.
        platform::remove_temporary_file_on_termination(false);
        TerminatedMidWrite ops;
        (void)platform::append_to_report(report, finding, ops);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child must die of SIGTERM itself and not reach _exit(0). The handling keeps the signal's
    // own ending.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "the signal's own ending is kept";
    // The temporary file is gone and the lock file stays; the report is unchanged.
    EXPECT_EQ(names_in("分析结果"), (std::set<std::string>{"项目总结报告.docx", ".项目总结报告.docx.lock"}));
    EXPECT_EQ(fixtures::read_file(report), before);
#endif
}
