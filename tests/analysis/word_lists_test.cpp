// The user's word files: what is used, what is refused and said so by line, and files that cannot be read.
#include "fixtures/docx_builder.h"
#include "settings/word_lists.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>

using platform::Status;

namespace {

// Boils a WordLineProblem down to line, status and code, so that whole lists compare with one ==;
// the defaulted operator compares all three fields.
struct Problem {
    std::size_t line;
    Status status;
    std::int64_t code;
    bool operator==(const Problem&) const = default;
};

std::vector<Problem> problems_of(const std::vector<settings::WordLineProblem>& problems)
{
    std::vector<Problem> out;
    for (const auto& p : problems) out.push_back({p.line, p.failure.status, p.failure.code});
    return out;
}

}  // namespace

TEST(WordPairs, goodLinesAreUsedAndEveryOtherLineIsNamedWithItsReason)
{
    const std::string text = "\xEF\xBB\xBF# 我的错别字\r\n"          // 1: a comment after a byte order mark
                             "按装\t安装\r\n"                         // 2
                             "\n"                                     // 3
                             "  帐号 \t 账号　\n"                     // 4: spaces around the forms
                             "没有制表符的一行\n"                     // 5
                             "的\t地\n"                               // 6: one character
                             "\t空的\n"                               // 7
                             "相同\t相同\n"                           // 8
                             "按装\t安装\n"                           // 9: the same as line 2
                             "帐号\t帐户\n"                           // 10: another correction of line 4's form
                             "三\t列\t多了\n"                         // 11
                             "坏\xE5\xAD\t字\n"                       // 12: not UTF-8
                             "    # 缩进的注释\n"                     // 13
                             "最后一行\t没有换行";                    // 14
    // Blank lines and comments, indented or not, and even after a byte order mark, are skipped
    // without any problem. The last line is read although it has no newline.
    const settings::WordPairList list = settings::parse_word_pairs(text);
    ASSERT_EQ(list.pairs.size(), 3u);
    EXPECT_EQ(list.pairs[0].wrong, "按装");
    EXPECT_EQ(list.pairs[0].right, "安装");
    EXPECT_EQ(list.pairs[1].wrong, "帐号");
    EXPECT_EQ(list.pairs[1].right, "帐户");  // the later line wins
    EXPECT_EQ(list.pairs[1].line, 10u);
    EXPECT_EQ(list.pairs[2].wrong, "最后一行");
    // The code points at another line for duplicates (2) and conflicts (4), and gives the number
    // of fields found for a field count problem (3). Otherwise it is 0.
    EXPECT_EQ(problems_of(list.problems), (std::vector<Problem>{
                                              {5, Status::word_line_no_tab, 0},
                                              {6, Status::word_single_character, 0},
                                              {7, Status::word_empty_form, 0},
                                              {8, Status::word_pair_unchanged, 0},
                                              {9, Status::word_duplicate, 2},
                                              {10, Status::word_conflict, 4},
                                              {11, Status::word_line_field_count, 3},
                                              {12, Status::word_line_bad_utf8, 0},
                                          }));
    EXPECT_EQ(platform::describe(list.problems[1].failure), "错误写法“的”只有一个字，会到处误报，不予采用");
}

TEST(WordPairs, theBuiltInFormatCarriesItsExampleSentences)
{
    const auto list = settings::parse_word_pairs("再接再励\t再接再厉\t希望再接再励。\t希望再接再厉。\n按装\t安装\n", 4);
    ASSERT_EQ(list.pairs.size(), 1u);
    EXPECT_EQ(list.pairs[0].more, (std::vector<std::string>{"希望再接再励。", "希望再接再厉。"}));
    EXPECT_EQ(problems_of(list.problems), (std::vector<Problem>{{2, Status::word_line_field_count, 2}}));
}

TEST(KnownWords, oneTermALineRepeatsAndBrokenLinesNamed)
{
    // Each line is trimmed while the space inside "Open AI" stays. Unlike the pair list, a single
    // character such as 的 is accepted here.
    const auto list = settings::parse_word_list("# 名称\n澄文匣\n  Open AI  \n\n澄文匣\n坏\xFF\n的\n");
    std::vector<std::string> words;
    for (const auto& w : list.words) words.push_back(w.word);
    EXPECT_EQ(words, (std::vector<std::string>{"澄文匣", "Open AI", "的"}));
    EXPECT_EQ(problems_of(list.problems), (std::vector<Problem>{{5, Status::word_duplicate, 2},
                                                                {6, Status::word_line_bad_utf8, 0}}));
}

TEST(WordFiles, missingIsNothingToMergeWhileUnreadableAndHugeAreSaidSo)
{
    fixtures::TempDir dir;
    const auto missing = settings::read_word_file((dir / "typos.txt").string());
    EXPECT_FALSE(missing.exists);
    // A missing file is neither an error nor present: nothing to merge.
    EXPECT_TRUE(missing.failure.ok());

    // A folder exists but is not a regular file.
    const auto folder = settings::read_word_file(dir.path().string());
    EXPECT_TRUE(folder.exists);
    EXPECT_EQ(folder.failure.status, Status::not_regular_file);

    const auto huge_path = dir / "huge.txt";
    fixtures::write_file(huge_path, "x");
    // resize_file extends the one-byte file to one byte over the limit without writing the data
    // out.
    std::filesystem::resize_file(huge_path, settings::max_word_file_bytes + 1);
    const auto huge = settings::read_word_file(huge_path.string());
    EXPECT_TRUE(huge.exists);
    EXPECT_EQ(huge.failure.status, Status::word_file_too_large);
    // The message states the limit as 10MiB, so it has to match max_word_file_bytes.
    EXPECT_EQ(platform::describe(huge.failure), "词表文件超过10MiB，不予读取");

    fixtures::write_file(dir / "ok.txt", "按装\t安装\n");
    // A readable file's text comes back byte for byte.
    EXPECT_EQ(settings::read_word_file((dir / "ok.txt").string()).text, "按装\t安装\n");
}

TEST(WordFiles, lookedForInTheUsersConfigurationFolder)
{
#ifdef _WIN32
    GTEST_SKIP() << "the XDG folders are not Windows' "
                    "(WindowsFolders.settingsRoamAndTheStoreStaysLocal checks %APPDATA%)";
#else
    const char* old_config = std::getenv("XDG_CONFIG_HOME");
    const char* old_home = std::getenv("HOME");
    // The values are copied into strings, because getenv's pointers need not survive the setenv
    // calls below.
    const std::string saved_config = old_config ? old_config : "";
    const std::string saved_home = old_home ? old_home : "";

    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(settings::default_typos_path(), "/tmp/cfg/chengwenxia/typos.txt");
    EXPECT_EQ(settings::default_known_words_path(), "/tmp/cfg/chengwenxia/known-words.txt");
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // not absolute: ignored, as the base directory rules say
    // With XDG_CONFIG_HOME ignored, the path falls back to $HOME/.config.
    EXPECT_EQ(settings::default_typos_path(), "/home/u/.config/chengwenxia/typos.txt");
    // Without HOME, the home folder the password database names, as for the results store.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // Looks up the expected home folder the same way the fallback does, so the test passes on any
    // account.
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_TRUE(pw && pw->pw_dir);
    EXPECT_EQ(settings::default_typos_path(), std::string(pw->pw_dir) + "/.config/chengwenxia/typos.txt");

    // Both variables were unset above, so putting back only those that existed restores the
    // starting state.
    if (old_config) setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    if (old_home) setenv("HOME", saved_home.c_str(), 1);
#endif
}

// The user's two files as a check reads them: a file named is used and its lines not used are named; one
// missing from its default place is nothing, one named but missing or unreadable cannot be used.
TEST(UserWordFiles, namedOrInTheDefaultPlaceWithWhatEachHoldsAndWhatIsNotUsed)
{
#ifdef _WIN32
    GTEST_SKIP() << "the default place is looked for in the XDG folders, which are not Windows'";
#else
    fixtures::TempDir dir;
    const char* old_config = std::getenv("XDG_CONFIG_HOME");
    const std::string saved_config = old_config ? old_config : "";
    // Pointing the configuration folder into the temp dir puts the default known-words path where
    // no file exists.
    setenv("XDG_CONFIG_HOME", (dir / "cfg").string().c_str(), 1);
    fixtures::write_file(dir / "mine.txt", "按装\t安装\n只有一列\n");

    // The typos file is named explicitly; "" for known words means looking in the default place.
    const settings::UserWords words = settings::find_user_words((dir / "mine.txt").string(), "");
    ASSERT_EQ(words.typos.size(), 1u);
    EXPECT_EQ(words.typos[0].wrong, "按装");
    EXPECT_EQ(words.typos[0].right, "安装");
    EXPECT_TRUE(words.typos_file.named);
    EXPECT_EQ(words.typos_file.entries, 1u);
    ASSERT_EQ(words.typos_file.problems.size(), 1u);
    EXPECT_EQ(words.typos_file.problems[0].line, 2u);
    EXPECT_TRUE(words.typos_file.has_problems());
    EXPECT_FALSE(words.typos_file.named_but_unusable());
    const settings::UserWordFile& known = words.known_words_file;
    EXPECT_EQ(known.path, (dir / "cfg" / "chengwenxia" / "known-words.txt").string());
    // A file missing from its default place is not named, does not exist, has no problems and is
    // not counted as unusable.
    EXPECT_FALSE(known.named || known.exists || known.has_problems() || known.named_but_unusable());

    // Named but missing, and named but a folder.
    const settings::UserWords unusable = settings::find_user_words((dir / "none.txt").string(), dir.path().string());
    // A named file that is missing is unusable, and being unusable is not the same as having line
    // problems.
    EXPECT_TRUE(unusable.typos_file.named_but_unusable());
    EXPECT_FALSE(unusable.typos_file.has_problems());
    EXPECT_TRUE(unusable.known_words_file.named_but_unusable());
    EXPECT_EQ(unusable.known_words_file.failure.status, Status::not_regular_file);

    // No path: no file.
    const settings::UserWords none = settings::read_user_words("", "");
    // read_user_words with empty paths looks nowhere, not even in the default place, so the path
    // stays empty. find_user_words, by contrast, fills in the default path.
    EXPECT_TRUE(none.typos_file.path.empty());
    EXPECT_FALSE(none.typos_file.exists || none.known_words_file.exists);

    // The variable is restored if it existed, and otherwise removed again.
    if (old_config)
        setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
#endif
}
