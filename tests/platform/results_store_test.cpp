// The results store: what it records and finds, and what it does with files that are not stores it can use.
#include "platform/results_store.h"

#include "analysis/decisions.h"

#include "fixtures/docx_builder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::Status;
using platform::StoredReply;

namespace {

// Answers are keyed by this engine text together with the sentence. Another engine text finds
// nothing.
const std::string engine = "ecnet http://127.0.0.1:1";
const std::string sentence = "我们明天上午在三楼会议室开会。";

// Builds a reply with log_id 42, score 0.75, substituted characters, and two fragments. The
// fragments are listed with the one at 8 to 12 before the one at 0 to 4, so a store that sorted
// them by position would fail the comparison.
StoredReply finding(const std::string& text, const std::string& correction = "下午")
{
    StoredReply r;
    r.log_id = 42;
    r.text = text;
    r.score = 0.75;
    r.correct_query = text;
    r.fragments = {{8, 12, "上午", correction}, {0, 4, "我们", ""}};
    r.substituted_chars = true;
    return r;
}

// Builds a reply with no fragments and default fields, as for a sentence with nothing to correct.
StoredReply clean(const std::string& text)
{
    StoredReply r;
    r.text = text;
    r.correct_query = text;
    return r;
}

struct StoreFixture : testing::Test {
    fixtures::TempDir dir;
    // The folders under the temporary folder are not created by the fixture. Opening the store has
    // to create them.
    const std::string path = (dir / "data" / "chengwenxia" / "results.sqlite3").string();
    std::vector<platform::Failure> notices;

    // Every notice the store gives is kept in `notices`. A failed open is recorded as a failed
    // expectation and returns nullptr.
    std::unique_ptr<platform::ResultsStore> open()
    {
        auto store = platform::ResultsStore::open(path, [this](const platform::Failure& f) { notices.push_back(f); });
        EXPECT_TRUE(store) << store.message();
        return store ? std::move(*store) : nullptr;
    }

    // Runs SQL on the store file directly, as another program would.
    void alter(const std::string& sql)
    {
        // Opens a second connection to the file, separate from any open store, so changes land as
        // if made from outside.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // The files beside the store that were moved aside.
    std::vector<fs::path> moved_aside() const
    {
        // Keeps the files whose names start with "results.sqlite3.broken-", leaving out those
        // ending in "-wal", so each moved-aside store counts once.
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
            if (e.path().filename().string().starts_with("results.sqlite3.broken-") &&
                !e.path().string().ends_with("-wal"))
                out.push_back(e.path());
        return out;
    }
};

}  // namespace

TEST_F(StoreFixture, answersComeBackAsRecordedForTheirEngine)
{
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->find(engine, sentence));
    // The first find returns nothing on an empty store.
    store->record_answer(engine, sentence, finding(sentence));
    const std::string plain = "第一句话写得很好没有任何问题。";
    store->record_answer(engine, plain, clean(plain));

    auto found = store->find(engine, sentence);
    ASSERT_TRUE(found);
    const StoredReply expected = finding(sentence);
    EXPECT_EQ(found->log_id, expected.log_id);
    EXPECT_EQ(found->text, expected.text);
    EXPECT_EQ(found->score, expected.score);
    EXPECT_EQ(found->correct_query, expected.correct_query);
    EXPECT_EQ(found->fragments, expected.fragments);  // in their order
    EXPECT_TRUE(found->substituted_chars);
    EXPECT_TRUE(store->find(engine, plain)->fragments.empty());
    // The same sentence under another engine text is not found.
    EXPECT_FALSE(store->find("ecnet https://elsewhere", sentence));  // answers belong to their engine

    // All of it is still there for the next process.
    store.reset();
    store = open();
    EXPECT_EQ(store->find(engine, sentence)->fragments, expected.fragments);
    EXPECT_TRUE(notices.empty());
}

// A later answer replaces the earlier one; a clean answer even replaces one that had fragments.
TEST_F(StoreFixture, aNewAnswerReplacesTheRecordedOne)
{
    auto store = open();
    store->record_answer(engine, sentence, finding(sentence));
    store->record_answer(engine, sentence, finding(sentence, "中午"));
    EXPECT_EQ(store->find(engine, sentence)->fragments, finding(sentence, "中午").fragments);
    store->record_answer(engine, sentence, clean(sentence));
    EXPECT_TRUE(store->find(engine, sentence)->fragments.empty());
}

TEST_F(StoreFixture, forgettingSentencesForgetsTheirAnswersFromEveryEngineAndKeepsTheRest)
{
    auto store = open();
    const std::string plain = "第一句话写得很好没有任何问题。";
    store->record_answer(engine, sentence, finding(sentence));
    store->record_answer("ecnet https://elsewhere", sentence, finding(sentence));
    store->record_answer(engine, plain, clean(plain));

    // Returns the number of answers removed. Here that is 2: the sentence under each of the two
    // engines. The never-answered sentence adds nothing, and a second call returns 0.
    const auto forgotten = store->forget_answers({sentence, "从来没有回答过的句子。"});
    ASSERT_TRUE(forgotten) << forgotten.message();
    EXPECT_EQ(*forgotten, 2u);
    EXPECT_FALSE(store->find(engine, sentence));
    EXPECT_FALSE(store->find("ecnet https://elsewhere", sentence));
    EXPECT_TRUE(store->find(engine, plain));
    EXPECT_EQ(*store->forget_answers({sentence}), 0u);
}

namespace {

// One kind of unusable file: `make` builds it at the fixture's path, and `told` is the status the
// single notice must carry.
struct BadStore {
    const char* name;
    std::function<void(StoreFixture&)> make;
    Status told;
};

// A store with one answer in it, then changed by `sql` as another program or an older version might.
std::function<void(StoreFixture&)> answered_then(const char* sql)
{
    // Keeps the pointer to `sql`; every caller passes a string literal.
    return [sql](StoreFixture& f) {
        // The store from open() is a temporary destroyed at the end of this statement, so the file
        // is closed before alter runs.
        f.open()->record_answer(engine, sentence, finding(sentence));
        f.alter(sql);
    };
}

const BadStore bad_stores[] = {
    {"a text file", [](StoreFixture& f) { fixtures::write_file(f.path, "这不是数据库，只是一段文字。\n"); },
     Status::store_moved_aside},
    {"another program's database", [](StoreFixture& f) { f.alter("CREATE TABLE notes (body TEXT)"); },
     Status::store_moved_aside},
    {"a store with its header damaged",
     [](StoreFixture& f) {
         f.open()->record_answer(engine, sentence, finding(sentence));
         std::string bytes = fixtures::read_file(f.path);
         // Bytes 0 to 15 keep SQLite's format text, while the rest of the 100-byte database header
         // is overwritten.
         for (std::size_t i = 16; i < 100; ++i) bytes[i] = '\xA5';
         fixtures::write_file(f.path, bytes);
     },
     Status::store_moved_aside},
    {"a store from a newer version", answered_then("PRAGMA user_version = 99"), Status::store_from_newer},
    {"a store missing a table", answered_then("DROP TABLE fragments"), Status::store_moved_aside},
    {"a store with a column missing",
     answered_then("ALTER TABLE answers DROP COLUMN substituted"), Status::store_moved_aside},
    // The tables of the user's decisions and of the reviewed copies' marks, damaged the same ways.
    {"a store whose decisions lost a column",
     answered_then("ALTER TABLE decisions DROP COLUMN decided_at"), Status::store_moved_aside},
    {"a store whose copies' marks lost a column",
     answered_then("ALTER TABLE copy_marks DROP COLUMN ori_frag"), Status::store_moved_aside},
    {"a store that lost its decisions", answered_then("DROP TABLE decisions"), Status::store_moved_aside},
    {"a store that lost its copies' marks", answered_then("DROP TABLE copy_marks"), Status::store_moved_aside},
};

struct BadStoreTest : StoreFixture, testing::WithParamInterface<BadStore> {};

}  // namespace

TEST_P(BadStoreTest, isMovedAsideWholeAndAFreshStoreStarted)
{
    // Some cases write the file directly, so the folder must exist first.
    fs::create_directories(fs::path(path).parent_path());
    GetParam().make(*this);
    // Notices from the opens inside `make` are dropped; only the reopen below counts.
    notices.clear();
    // The moved-aside file must match this content byte for byte.
    const std::string before = fixtures::read_file(path);

    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].status, GetParam().told);
    const auto aside = moved_aside();
    ASSERT_EQ(aside.size(), 1u);
    // The notice's detail is the path the store was moved to.
    EXPECT_EQ(notices[0].detail, aside[0].string());
    EXPECT_EQ(fixtures::read_file(aside[0]), before);

    EXPECT_FALSE(store->find(engine, sentence));
    store->record_answer(engine, sentence, finding(sentence));
    EXPECT_TRUE(store->find(engine, sentence));
    store.reset();
    // The fresh store lasts. Reopening it finds the answer and gives no second notice.
    EXPECT_TRUE(open()->find(engine, sentence));
    EXPECT_EQ(notices.size(), 1u);
}

// Names the cases by index, because their descriptions contain spaces and cannot serve as test
// names.
INSTANTIATE_TEST_SUITE_P(Files, BadStoreTest, testing::ValuesIn(bad_stores),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(StoreFixture, damageFoundDuringARunMovesTheStoreAsideAndTheRunGoesOn)
{
    {
        auto store = open();
        // Three hundred answers fill the file well past two pages.
        for (int i = 0; i < 300; ++i) {
            const std::string s = "第" + std::to_string(i) + "句话里面有一个错别字，写得不太对。";
            store->record_answer(engine, s, finding(s));
        }
    }
    // Every page but the first (which holds the schema) overwritten.
    std::string bytes = fixtures::read_file(path);
    ASSERT_GT(bytes.size(), 8192u);
    // The first 4096 bytes are kept, so the schema still reads and opening succeeds. Every later
    // byte is replaced by a pattern that varies with its position.
    for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    fixtures::write_file(path, bytes);

    auto store = open();
    ASSERT_TRUE(store);
    // Opening reads only the intact first page, so it finds nothing wrong.
    EXPECT_TRUE(notices.empty()) << "the damage lies beyond what opening reads";
    // The first lookup meets the damage. The store is moved aside, and the lookup finds nothing on
    // the fresh store while the store stays in use.
    EXPECT_FALSE(store->find(engine, "第1句话里面有一个错别字，写得不太对。"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].status, Status::store_moved_aside);
    EXPECT_TRUE(store->in_use());
    store->record_answer(engine, sentence, finding(sentence));
    EXPECT_TRUE(store->find(engine, sentence));
    EXPECT_EQ(moved_aside().size(), 1u);
}

// A table or column lost while the store is open shows on the next use: the store is moved aside as at
// opening, and the operation runs on a fresh one.
TEST_F(StoreFixture, aTableOrColumnLostDuringARunMovesTheStoreAsideAndTheRunGoesOn)
{
    const platform::FindingDecision decision{sentence,  "上午",          "下午",
                                             "service", "/docs/甲.docx", platform::Decision::rejected};
    platform::CopyRecord record;
    record.document = "/docs/甲.docx";
    record.paragraphs = 1;
    // One sentence in paragraph 0 with a single change from 上午 to 下午 by "service"; recording and
    // reading the copy's marks must give back an equal record.
    record.sentences.push_back({0, 0, sentence, "", "", {{0, "上午", "下午", "上午", "下午", "service"}}});
    const struct {
        const char* name;
        const char* sql;
        std::function<bool(platform::ResultsStore&)> works;  // the use that meets the damage, and whether it did
    } cases[] = {
        {"decisions dropped", "DROP TABLE decisions",
         [&](platform::ResultsStore& s) {
             s.record_decision(decision);
             return s.dismissed_in(sentence, analysis::learning_policy).size() == 1;
         }},
        {"a column of the copies' changes dropped", "ALTER TABLE review_stretches DROP COLUMN ori_frag",
         [&](platform::ResultsStore& s) {
             s.record_copy("/docs/分析结果/甲_校对.docx", record);
             return s.copy_record("/docs/分析结果/甲_校对.docx") == record;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no store at all, so earlier moved-aside files do not count.
        fs::remove_all(fs::path(path).parent_path());
        notices.clear();
        auto store = open();
        ASSERT_TRUE(store);
        store->record_answer(engine, sentence, finding(sentence));
        alter(c.sql);
        // The use succeeds because it runs again on the fresh store after the damaged one is moved
        // aside.
        EXPECT_TRUE(c.works(*store));
        EXPECT_TRUE(store->in_use());
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].status, Status::store_moved_aside);
        EXPECT_EQ(moved_aside().size(), 1u);
        EXPECT_FALSE(store->find(engine, sentence)) << "the answer went aside with the damaged store";
    }
}

// A store made before the decisions and the copies' marks were kept lacks their tables without being damaged:
// it gains them, keeps what it recorded, and nothing is said.
TEST_F(StoreFixture, aStoreFromBeforeTheLaterTablesGainsThemQuietly)
{
    open()->record_answer(engine, sentence, finding(sentence));
    // The views are dropped along with their tables, so the file looks like an older store and not
    // a damaged one.
    alter("DROP TABLE decisions; DROP TABLE copy_marks; DROP VIEW made_decisions; DROP VIEW made_copy_marks");
    notices.clear();
    auto store = open();
    ASSERT_TRUE(store);
    // Missing later tables are created without a notice, and nothing is moved aside.
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(moved_aside().empty());
    EXPECT_TRUE(store->find(engine, sentence));
    store->record_decision({sentence, "上午", "下午", "service", "/docs/甲.docx", platform::Decision::rejected});
    EXPECT_EQ(store->dismissed_in(sentence, analysis::learning_policy).size(), 1u);
    EXPECT_TRUE(notices.empty());
}

TEST_F(StoreFixture, aStoreThatCannotBeWrittenIsNotUsedAndLeftAsItIs)
{
    open()->record_answer(engine, sentence, finding(sentence));
    // Removing every write bit makes the store file read-only.
    fs::permissions(fixtures::u8path(path), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = fixtures::read_file(path);
    // Opened without a notice callback; the failure comes back in the result instead.
    const auto read_only = platform::ResultsStore::open(path);
    ASSERT_FALSE(read_only);
    EXPECT_EQ(read_only.status(), Status::store_not_used);
    EXPECT_EQ(read_only.failure().cause, Status::store_read_only);
    EXPECT_EQ(fixtures::read_file(path), before);
    // The message joins the outer failure, the cause, and the path.
    EXPECT_EQ(read_only.message(), "检测记录无法写入，本次检测不使用检测记录：检测记录文件是只读的：" + path);

    // A plain file where a folder is needed makes creating the store's folders fail with
    // folder_not_created.
    fixtures::write_file(dir / "not-a-folder", "");
    const auto no_folder = platform::ResultsStore::open((dir / "not-a-folder" / "chengwenxia" / "r.sqlite3").string());
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.failure().cause, Status::folder_not_created);
}

TEST_F(StoreFixture, writesFailingLaterSwitchTheStoreOffAndSayItOnce)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no limit on the size of a process's files to stand for a disk filling up";
#else
    // Creates the store file before the fork, so the child opens an existing store.
    open();
    // In a child whose files may not grow past a limit, as on a full disk.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Ignoring SIGXFSZ turns writes past the limit into write errors instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        // A 256 KiB file-size limit. Five hundred sentences of about 2000 bytes each, stored twice
        // (as sentence and as text), pass it well before the loop ends.
        const rlimit limit{256 * 1024, 256 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        int told = 0;
        Status cause = Status::ok;
        auto store = platform::ResultsStore::open(path, [&](const platform::Failure& f) {
            ++told;
            // The cause is kept only from a store_not_used notice; any other notice leaves it at
            // ok.
            cause = f.status == Status::store_not_used ? f.cause : Status::ok;
        });
        // Exit code 10 means the store did not open. Code 20 plus n means n notices were given, or
        // the store was still in use, or a lookup still found an answer.
        if (!store) _exit(10);
        const std::string filler(2000, 'x');
        for (int i = 0; i < 500; ++i) {
            const std::string s = std::to_string(i) + filler;
            (*store)->record_answer(engine, s, finding(s));
        }
        // Once the store is switched off, even an answer recorded before the failure is not found.
        const bool found_nothing = !(*store)->find(engine, "0" + filler);
        _exit(told == 1 && cause != Status::ok && !(*store)->in_use() && found_nothing ? 0 : 20 + told);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: not opened; 20 + n: told n times, or the store still in use";
#endif
}

namespace {

struct Env {
    const char* xdg;   // nullptr: unset
    // Unset means the variable is removed from the environment, which the test keeps distinct from
    // an empty value.
    const char* home;  // nullptr: unset
    const char* expected;
};

}  // namespace

TEST(ResultsStorePath, followsTheXdgRules)
{
#ifdef _WIN32
    GTEST_SKIP() << "the XDG folders are not Windows' "
                    "(WindowsFolders.settingsRoamAndTheStoreStaysLocal checks %LOCALAPPDATA%)";
#else
    // The current values are saved so they can be put back after the cases run.
    const auto saved = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto put = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    const auto xdg = saved("XDG_DATA_HOME");
    const auto home = saved("HOME");
    // An absolute XDG_DATA_HOME is used even with a trailing slash. A relative, unset or empty one
    // falls back to HOME/.local/share.
    for (const Env& c : {Env{"/data/", "/home/u", "/data/chengwenxia/results.sqlite3"},
                         Env{"relative/data", "/home/u", "/home/u/.local/share/chengwenxia/results.sqlite3"},
                         Env{nullptr, "/home/u", "/home/u/.local/share/chengwenxia/results.sqlite3"},
                         Env{"", "/home/u", "/home/u/.local/share/chengwenxia/results.sqlite3"}}) {
        put("XDG_DATA_HOME", c.xdg);
        put("HOME", c.home);
        const auto p = platform::results_store_path();
        ASSERT_TRUE(p) << p.message();
        EXPECT_EQ(*p, c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    // Restores both variables, removing any that were unset before the test.
    put("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
    put("HOME", home ? home->c_str() : nullptr);
#endif
}
