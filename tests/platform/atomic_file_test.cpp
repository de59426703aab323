// Replacing and reading whole files: the steps in order, what each failure reports, what is left on disk.
#include "fixtures/docx_builder.h"
#include "fixtures/named_pipe.h"
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;
using platform::Status;

namespace {

// The real file operations, noting each step; one step can be made to fail with a chosen errno.
struct RecordingOps : platform::FileOps {
    // Names of the operations in call order, including the one made to fail.
    std::vector<std::string> steps;
    // Each folder passed to sync_folder, in call order.
    std::vector<std::string> synced;
    // Name of the step to fail; while it matches no step name, every step runs for real.
    std::string fail_at;
    // errno value set when that step fails; 0 models a failure that leaves errno unset.
    int error = 0;

    // Records the step, then reports whether it is the one chosen to fail, setting errno just
    // before returning true so the caller reads it.
    bool failing(const char* step)
    {
        steps.emplace_back(step);
        if (fail_at != step) return false;
        errno = error;
        return true;
    }
    int create_temp(std::string& t) override { return failing("create_temp") ? -1 : FileOps::create_temp(t); }
    bool write_all(int fd, std::string_view d) override
    {
        // On the failing path, errno is saved, half the data is really written so a partly filled
        // temporary file exists, and errno is restored because that write may have changed it.
        if (!failing("write_all")) return FileOps::write_all(fd, d);
        // A short write: half the bytes land first.
        const int e = errno;
        (void)FileOps::write_all(fd, d.substr(0, d.size() / 2));
        errno = e;
        return false;
    }
    bool finish(int fd) override
    {
        // Closes the descriptor without the rest of finish's work and keeps errno across the
        // close, so the caller sees a closed temporary file and a failure.
        if (!failing("finish")) return FileOps::finish(fd);
        const int e = errno;
#ifdef _WIN32
        ::_close(fd);
#else
        ::close(fd);
#endif
        errno = e;
        return false;
    }
    bool rename(const std::string& a, const std::string& b) override
    {
        // When it fails, the real rename never runs, so the target is untouched.
        return failing("rename") ? false : FileOps::rename(a, b);
    }
    void sync_folder(const std::string& folder) override
    {
        // This step can't be made to fail: it records the folder, then does the real flush.
        steps.emplace_back("sync_folder");
        synced.push_back(folder);
        FileOps::sync_folder(folder);
    }
};

// Sorted filenames, so listings compare regardless of directory order and expose any leftover
// temporary file.
std::vector<std::string> names_in(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ReplaceFile, writesTheBytesThenFlushesTheFolderItRenamedInto)
{
    fixtures::TempDir dir;
    fixtures::ScopedCwd cwd(dir.path());
    fs::create_directory("sub");
    const std::string absolute = (dir.path() / "sub" / "abs.docx").string();
    struct Case {
        std::string path;
        std::string folder;
    };
    // The flushed folder is the target's own: "." for a bare name, the relative folder as written,
    // or the absolute folder.
    for (const Case& c :
         {Case{"report.docx", "."}, Case{"sub/report.docx", "sub"}, Case{absolute, (dir.path() / "sub").string()}}) {
        SCOPED_TRACE(c.path);
        fixtures::write_file(c.path, "old");
        RecordingOps ops;
        // The s suffix keeps the embedded zero byte, so the replacement is checked as binary data.
        const std::string data = "new\0bytes"s;
        const platform::Outcome done = platform::replace_file_atomically(c.path, data, ops);
        ASSERT_TRUE(done) << done.message();
        EXPECT_EQ(fixtures::read_file(c.path), data);
#ifdef _WIN32
        // The rename writes the folder's entry through to disk itself: no folder is flushed after it.
        EXPECT_EQ(ops.steps, (std::vector<std::string>{"create_temp", "write_all", "finish", "rename"}));
#else
        EXPECT_EQ(ops.steps, (std::vector<std::string>{"create_temp", "write_all", "finish", "rename", "sync_folder"}));
        EXPECT_EQ(ops.synced, std::vector<std::string>{c.folder});
#endif
    }
    // After all three replacements, only the targets remain and no temporary file is left.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"report.docx", "sub"}));
    EXPECT_EQ(names_in(dir.path() / "sub"), (std::vector<std::string>{"abs.docx", "report.docx"}));
}

TEST(ReplaceFile, aFailedStepKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    struct Case {
        const char* step;
        int error;
        Status status;
        int code;
    };
    // Status depends on the step: create_temp gives temp_not_created, write_all and finish give
    // write_failed, and rename gives replace_failed. A failure that sets errno to 0 is reported
    // with code EIO.
    const Case cases[] = {
        {"create_temp", EACCES, Status::temp_not_created, EACCES},
        {"write_all", ENOSPC, Status::write_failed, ENOSPC},
        {"write_all", 0, Status::write_failed, EIO},  // a failure that set no errno
        {"finish", EIO, Status::write_failed, EIO},
        {"rename", EBUSY, Status::replace_failed, EBUSY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " errno " + std::to_string(c.error));
        fixtures::TempDir dir;
        const std::string path = (dir.path() / "info.pkl").string();
        fixtures::write_file(path, "old");
        RecordingOps ops;
        ops.fail_at = c.step;
        ops.error = c.error;
        // 4096 bytes, so the failing write leaves 2048 of them in the temporary file.
        const platform::Outcome done = platform::replace_file_atomically(path, std::string(4096, 'n'), ops);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.status(), c.status);
        EXPECT_EQ(done.failure().code, c.code);
        EXPECT_EQ(fixtures::read_file(path), "old");
        // Only the original file remains, so any temporary file made before the failure has been
        // removed.
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"info.pkl"});
        // No folder is flushed after any failure.
        EXPECT_EQ(std::count(ops.steps.begin(), ops.steps.end(), "sync_folder"), 0);
    }
}

TEST(ReplaceFile, theNewFileHasTheUmaskPermissionsAndTheUmaskIsLeftAlone)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have no permission bits or umask";
#else
    // The umask can only be read by setting it: setting 022 here returns the current mask, which
    // the next line restores.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    fixtures::TempDir dir;
    const std::string path = (dir.path() / "info.pkl").string();
    ASSERT_TRUE(platform::replace_file_atomically(path, "x"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // With a mask of 022, this expects 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    // Setting the mask again returns the one in force; it equals the saved mask only if
    // replace_file_atomically left the umask unchanged.
    const mode_t now = ::umask(mask);
    EXPECT_EQ(now, mask);
#endif
}

#ifdef _WIN32
// Windows' nearest thing to the modes: a new file asked for without write permission is marked read-only, a
// new file otherwise is writable, and a file replaced stays as it was.
TEST(ReplaceFile, aNewFileIsMarkedReadOnlyByTheModeAnExistingOneStaysAsItWas)
{
    struct Case {
        bool existing;
        unsigned new_mode;
        bool read_only_after;
    };
    // Only a new file asked for with 0444 ends up read-only; existing files stay writable whatever
    // mode is asked for.
    const Case cases[] = {{false, 0666, false}, {false, 0444, true}, {true, 0444, false}, {true, 0600, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.existing) + " " + std::to_string(c.new_mode));
        fixtures::TempDir dir;
        const auto path = dir / u8"说明.pkl";
        if (c.existing) fixtures::write_file(path, "old");
        const platform::Outcome done =
            platform::replace_file_atomically(path.string(), "new", platform::real_file_ops(), c.new_mode);
        ASSERT_TRUE(done) << done.message();
        EXPECT_EQ(fixtures::read_file(path), "new");
        EXPECT_EQ((fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none, c.read_only_after);
    }
}
#endif

TEST(ReplaceFile, anExistingFileKeepsItsPermissionsANewOneTakesTheGivenModeLessTheUmask)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have no permission bits or umask (ReplaceFile.aNewFileIsMarkedReadOnly… instead)";
#else
    // The mask is fixed at 022 so the expected modes are exact; the previous mask is restored at
    // the end.
    const mode_t mask = ::umask(022);
    struct Case {
        int existing;  // -1: no file yet
        unsigned new_mode;
        unsigned expected;
    };
    const Case cases[] = {
        {-1, 0666, 0644}, {-1, 0600, 0600}, {0600, 0666, 0600}, {0640, 0600, 0640}, {0660, 0666, 0660}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.existing) + " " + std::to_string(c.new_mode));
        fixtures::TempDir dir;
        const std::string path = (dir.path() / "info.pkl").string();
        if (c.existing >= 0) {
            fixtures::write_file(path, "old");
            ::chmod(path.c_str(), static_cast<mode_t>(c.existing));
        }
        ASSERT_TRUE(platform::replace_file_atomically(path, "new", platform::real_file_ops(), c.new_mode));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // Masking with 07777 rather than 0777 means any extra setuid, setgid or sticky bit would
        // also fail the check.
        EXPECT_EQ(st.st_mode & 07777, c.expected);
    }
    ::umask(mask);
#endif
}

TEST(ReadFile, aNamedPipeIsRefusedWithoutWaitingForAWriter)
{
    fixtures::TempDir dir;
    fixtures::NamedPipe pipe(dir.path() / "info.pkl");
    if (!fixtures::NamedPipe::possible) GTEST_SKIP() << fixtures::NamedPipe::why_not;
    ASSERT_TRUE(pipe.made());
    const auto got = platform::read_file((dir.path() / "info.pkl").string(), 1024);
    EXPECT_FALSE(pipe.released()) << "the read waited on the pipe";
    // A pipe is refused as not_regular_file instead of being opened and read.
    EXPECT_EQ(got.status(), Status::not_regular_file);
}

TEST(ReadFile, readsEveryByteUpToTheLimit)
{
    fixtures::TempDir dir;
    // The data holds a zero byte, a 0xFF byte and 100,000 more bytes. The limit equals the size
    // exactly, so a file of exactly max bytes is accepted.
    const std::string data = "a\0b\xff"s + std::string(100000, 'c');
    fixtures::write_file(dir.path() / "f", data);
    const auto got = platform::read_file((dir.path() / "f").string(), data.size());
    ASSERT_TRUE(got) << got.message();
    EXPECT_EQ(*got, data);
}

TEST(ReadFile, refusesWithTheStatus)
{
    fixtures::TempDir dir;
    fixtures::write_file(dir.path() / "f", std::string(10, 'x'));
    fs::create_directory(dir.path() / "folder");
    struct Case {
        std::string path;
        std::size_t max;
        Status status;
        int code;
    };
    // A missing path gives open_failed with ENOENT. A folder and an oversized file carry code 0. A
    // 10-byte file with a limit of 9 is refused for one byte over.
    const Case cases[] = {
        {(dir.path() / "missing").string(), 100, Status::open_failed, ENOENT},
        {(dir.path() / "folder").string(), 100, Status::not_regular_file, 0},
        {(dir.path() / "f").string(), 9, Status::file_too_large, 0},
#ifndef _WIN32
        // Reports a size of 0 but has more to read: the limit holds while reading too.
        {"/proc/self/status", 16, Status::file_too_large, 0},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto got = platform::read_file(c.path, c.max);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.status(), c.status);
        EXPECT_EQ(got.failure().code, c.code);
    }
}
