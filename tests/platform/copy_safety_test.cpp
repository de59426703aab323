// The reviewed copy against the file system, as reports are: names as long as a folder allows, leftovers of
// killed saves, copies made read-only.
#include "docx/docx_review.h"
#include "fixtures/docx_builder.h"
#include "fixtures/other_process.h"
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;
using platform::Status;

namespace {

// Reviewer identity passed to every `write_reviewed_copy` call in this file; no test here checks
// what is written from it.
const platform::ReviewAuthor author{"澄文匣", "澄", "2026-12-15T08:00:00Z"};

// Concatenates `s` n times, giving an empty string for n <= 0. For example, `repeat("很", 80)` is
// 240 bytes, because each such character takes 3 bytes in UTF-8.
std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Each test gets a fresh temporary folder holding the source document, plus one review mark, so
// tests never see each other's copies or leftovers.
struct CopySafety : testing::Test {
    fixtures::TempDir dir;
    // Declared after `dir` so that `dir` already exists here; members are initialised in
    // declaration order.
    const std::string document = (dir / u8"原稿.docx").string();
    const std::string original = fixtures::make_docx(
        R"(<w:p><w:r><w:t>我们一至同意这个方案的全部内容。</w:t></w:r></w:p>)");
    std::vector<platform::ReviewMark> marks;

    CopySafety()
    {
        fixtures::write_file(document, original);
        platform::ReviewMark m;
        // Offsets count characters of the paragraph text, not bytes: 我=0, 们=1, 一=2, 至=3, so [3, 4)
        // covers exactly the character `expected` names.
        m.begin = 3;
        m.end = 4;
        m.expected = "至";
        m.replacement = "致";
        m.comment = {"错误：一至 → 建议：一致"};
        marks.push_back(m);
    }

    // Lists the folder's immediate entries by file name, sorted and without duplicates; the tests
    // use it to find leftovers beside the copy.
    std::set<std::string> names() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.insert(e.path().filename().string());
        return out;
    }
};

// Writes half the copy, then the process is killed as kill -9 would.
struct KilledMidWrite : platform::FileOps {
    // Writes the first half of the data (integer division, so 5 of 11 bytes), then kills the
    // process, leaving a truncated temporary file that is never renamed over the copy.
    bool write_all(int fd, std::string_view data) override
    {
        (void)FileOps::write_all(fd, data.substr(0, data.size() / 2));
        fixtures::kill_while_writing(fd);
    }
};

}  // namespace

TEST_F(CopySafety, aNameAsLongAsAFolderAllowsGetsItsCopy)
{
    // 80 Chinese characters and "_校对.docx": 252 bytes, near the 255 a name may have.
    const std::string copy = (dir / (repeat("很", 80) + "_校对.docx")).string();
    // Confirms the byte count before saving, so a later failure points at the save rather than at
    // the name.
    ASSERT_EQ(fixtures::u8path(copy).filename().string().size(), 252u);
    const auto written = platform::write_reviewed_copy(document, copy, marks, author);
    ASSERT_TRUE(written) << written.message();
    EXPECT_EQ(written->changes, 1u);
    EXPECT_TRUE(fs::is_regular_file(fixtures::u8path(copy)));
    // Every entry in the folder, including any temporary file created beside the copy, must itself
    // fit in 255 bytes; a temporary name built by appending to the 252-byte name would not.
    for (const auto& name : names()) EXPECT_LE(name.size(), 255u) << name;
}

TEST_F(CopySafety, theTemporaryFileOfACopyKilledMidSaveIsRemovedAtTheNextSave)
{
    // Runs once with a short name and once with the long one, because the temporary name must be
    // recognised as this copy's in both cases.
    for (const std::string& name : {std::string("原稿_校对.docx"), repeat("很", 80) + "_校对.docx"}) {
        SCOPED_TRACE(name);
        const std::string copy = (dir / name).string();
        ASSERT_TRUE(platform::write_reviewed_copy(document, copy, marks, author));
        const std::string before = fixtures::read_file(copy);

        // The test goes on only if the helper reports that the save was really killed.
        ASSERT_TRUE(fixtures::ran_until_killed([&] {
            KilledMidWrite ops;
            (void)platform::write_reviewed_copy(document, copy, marks, author, ops);
        }));
        // Counts the entries recognised as this copy's temporary file; exactly one means the
        // killed save left its file behind.
        std::size_t left = 0;
        for (const auto& n : names()) left += platform::is_temporary_file_for(n, name);
        ASSERT_EQ(left, 1u) << "the killed save left no temporary file to clean up";
        // The copy keeps its earlier content, because the half-written data went only to the
        // temporary file.
        EXPECT_EQ(fixtures::read_file(copy), before);

        // Another document's leftover in the same folder is not ours to remove.
        fixtures::write_file(dir / u8".其他_校对.docx.tmp-Ab12Cd", "x");
        // A leftover in the fingerprinted `.cwx-` form belonging to another name must also
        // survive.
        fixtures::write_file(dir / (".cwx-" + platform::name_fingerprint("其他_校对.docx") + ".tmp-Ab12Cd"), "x");
        // This next save is the one expected to clear the earlier leftover of this copy.
        ASSERT_TRUE(platform::write_reviewed_copy(document, copy, marks, author));
        for (const auto& n : names()) EXPECT_FALSE(platform::is_temporary_file_for(n, name)) << n;
        EXPECT_TRUE(fs::exists(dir / u8".其他_校对.docx.tmp-Ab12Cd"));
        EXPECT_TRUE(fs::exists(dir / (".cwx-" + platform::name_fingerprint("其他_校对.docx") + ".tmp-Ab12Cd")));
    }
}

TEST_F(CopySafety, aReadOnlyCopyIsLeftAloneAndTheFailureSaysWhy)
{
    const std::string copy = (dir / u8"原稿_校对.docx").string();
    fixtures::write_file(copy, "kept as it is");
    // Read permission only, for owner, group and others.
    fs::permissions(fixtures::u8path(copy), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto refused = platform::write_reviewed_copy(document, copy, marks, author);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.status(), Status::review_read_only);
    EXPECT_NE(refused.message().find("只读"), std::string::npos) << refused.message();
    EXPECT_EQ(fixtures::read_file(copy), "kept as it is");
    // Masking with `perms::all` compares only the permission bits, so the refused save must not
    // have changed them either.
    EXPECT_EQ(fs::status(fixtures::u8path(copy)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// Whatever the target name's length, the temporary name stays at most 40 bytes and is matched only
// to that exact target.
TEST(TemporaryNames, shortWhateverTheTargetAndKnownAsItsOwn)
{
    // Records the temporary name a replacement uses, then lets the write fail.
    struct Recording : platform::FileOps {
        std::string temp;
        int create_temp(std::string& path_template) override
        {
            // The base call fills in `path_template` with the real path; only its final component
            // is recorded.
            const int fd = FileOps::create_temp(path_template);
            temp = fixtures::u8path(path_template).filename().string();
            return fd;
        }
        // Failing every write makes `replace_file_atomically` return false after the temporary
        // name has already been chosen.
        bool write_all(int, std::string_view) override { return false; }
    };
    fixtures::TempDir dir;
    for (const std::string& name : {std::string("a.docx"), repeat("很", 80) + "_校对.docx", std::string("原稿.docx")}) {
        Recording ops;
        EXPECT_FALSE(platform::replace_file_atomically((dir / name).string(), "x", ops));
        EXPECT_LE(ops.temp.size(), 40u) << ops.temp;
        EXPECT_TRUE(platform::is_temporary_file_for(ops.temp, name)) << ops.temp;
        // Appending one character to the target must break the match, so recognition is tied to
        // the exact name.
        EXPECT_FALSE(platform::is_temporary_file_for(ops.temp, name + "x")) << ops.temp;
    }
}
