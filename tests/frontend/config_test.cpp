/*
 * Checks the info.pkl config format byte by byte, and the app's save and load built on it. The
 * helpers str and file build inputs by hand from the same opcodes the writer emits. The write
 * cases pin encode_config's exact output, the read cases show what decode_config accepts, and the
 * refuse cases tie each kind of bad input to one Status. The fixture tests drive frontend::App
 * through its window entries, a recording presenter and an in-memory credential store, checking
 * the messages shown and what ends up in the file and in the store. Each fixture test runs with
 * its own temporary folder as the current directory, so the bare name info.pkl lands there.
 */
#include "fakes/recording_ui.h"
#include "fixtures/docx_builder.h"
#include "fixtures/named_pipe.h"
#include "frontend/app.h"
#include "platform/file_system.h"
#include "settings/config_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;
using namespace std::string_literals;
using platform::Status;
using settings::ConfigRecord;
using settings::decode_config;
using settings::encode_config;

namespace {

// Inputs written out by hand: a BINUNICODE string with its little-endian length, then its BINPUT.
std::string str(const std::string& s, int memo)
{
    std::string out = "\x58";
    const auto n = static_cast<std::uint32_t>(s.size());
    // Appends the length in bytes, least significant byte first: "app_id" is six bytes long, so it
    // gives 06 00 00 00.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    // The memo index is written as a single byte, so callers must keep it within 0..255.
    return out + s + "\x71" + static_cast<char>(memo);
}

// A whole file around the entries of one SETITEMS.
std::string file(const std::string& entries)
{
    // The header is built with an explicit length of 6 because it contains a zero byte, where a
    // plain C string would end. It holds the protocol header, the empty dict memoised under index
    // 0 and the mark that opens the entries. The tail closes the entries with SETITEMS and ends
    // with the stop byte.
    return std::string("\x80\x03\x7d\x71\x00\x28", 6) + entries + "\x75\x2e";
}

}  // namespace

// One expected encoding: the record to write and the exact bytes encode_config must return for it.
// PrintTo makes gtest print only the case name, not the raw bytes.
struct WriteCase {
    const char* name;
    ConfigRecord record;
    std::string bytes;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class ConfigWriteTest : public testing::TestWithParam<WriteCase> {};

// The exact bytes for each record, written out: every string, the empty ones too, is stored in full and
// memoised under its own index; the writer never refers back to an earlier string.
TEST_P(ConfigWriteTest, writesTheseBytes)
{
    // Compares the whole string, so one wrong byte anywhere, such as a length or a memo index,
    // fails the case.
    EXPECT_EQ(encode_config(GetParam().record), GetParam().bytes);
}

// Each literal is split after its hex escapes so that a following hex-digit character, such as the
// 1 of "1234" or the a of "app_id", isn't read into the escape. The s suffix on the last piece
// makes the joined literal a std::string that keeps its zero bytes. Record fields are app_id,
// api_key, secret_key and split_type; true is written as 0x88 and false as 0x89. In the second
// case, 应用 is two characters but six UTF-8 bytes, so its length is 06.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigWriteTest,
                         testing::Values(WriteCase{"asciiSplitTrue",
                                                   {"1234", "abcdef", std::nullopt, true},
                                                   "\x80\x03}q\x00("
                                                   "X\x06\x00\x00\x00"
                                                   "app_id"
                                                   "q\x01"
                                                   "X\x04\x00\x00\x00"
                                                   "1234"
                                                   "q\x02"
                                                   "X\x07\x00\x00\x00"
                                                   "api_key"
                                                   "q\x03"
                                                   "X\x06\x00\x00\x00"
                                                   "abcdef"
                                                   "q\x04"
                                                   "X\x0a\x00\x00\x00"
                                                   "split_type"
                                                   "q\x05"
                                                   "\x88u."s},
                                         // Lengths count bytes, not characters; the secret is never written.
                                         WriteCase{"chineseSplitFalseSecretLeftOut",
                                                   {"应用", "密钥值", "不会写入", false},
                                                   "\x80\x03}q\x00("
                                                   "X\x06\x00\x00\x00"
                                                   "app_id"
                                                   "q\x01"
                                                   "X\x06\x00\x00\x00"
                                                   "\xe5\xba\x94\xe7\x94\xa8"
                                                   "q\x02"
                                                   "X\x07\x00\x00\x00"
                                                   "api_key"
                                                   "q\x03"
                                                   "X\x09\x00\x00\x00"
                                                   "\xe5\xaf\x86\xe9\x92\xa5\xe5\x80\xbc"
                                                   "q\x04"
                                                   "X\x0a\x00\x00\x00"
                                                   "split_type"
                                                   "q\x05"
                                                   "\x89u."s},
                                         WriteCase{"emptyValues",
                                                   {"", "", std::nullopt, false},
                                                   "\x80\x03}q\x00("
                                                   "X\x06\x00\x00\x00"
                                                   "app_id"
                                                   "q\x01"
                                                   "X\x00\x00\x00\x00"
                                                   "q\x02"
                                                   "X\x07\x00\x00\x00"
                                                   "api_key"
                                                   "q\x03"
                                                   "X\x00\x00\x00\x00"
                                                   "q\x04"
                                                   "X\x0a\x00\x00\x00"
                                                   "split_type"
                                                   "q\x05"
                                                   "\x89u."s}),
                         [](const auto& info) { return std::string(info.param.name); });

// Four strings memoised under indexes 1 to 4, which the read and refuse cases extend; a split_type
// key that follows them takes index 5.
const std::string base_entries = str("app_id", 1) + str("1234", 2) + str("api_key", 3) + str("abcdef", 4);

// Bytes to decode, paired with the record that decode_config must return for them.
struct ReadCase {
    const char* name;
    std::string bytes;
    ConfigRecord expected;
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class ConfigReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ConfigReadTest, readsTheRecord)
{
    const auto got = decode_config(GetParam().bytes);
    // A refused decode stops the case here, before the dereferences below, and prints the
    // decoder's message.
    ASSERT_TRUE(got) << got.message();
    // Fields are compared one by one, so a failure names the field that differs.
    EXPECT_EQ(got->app_id, GetParam().expected.app_id);
    EXPECT_EQ(got->api_key, GetParam().expected.api_key);
    EXPECT_EQ(got->secret_key, GetParam().expected.secret_key);
    EXPECT_EQ(got->split_type, GetParam().expected.split_type);
}

// "written" round-trips the writer's own output. The other cases show that a stored secret is read
// back, that keys may come in any order with unknown keys skipped, and that a missing secret_key
// comes back as nullopt. They also show that a one-byte integer (0x4B) for split_type reads 2 as
// true and 0 as false, that a four-byte UTF-8 character is kept, and that bytes after the stop
// byte are ignored. The zero case uses an explicit length so its zero byte survives.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigReadTest,
    testing::Values(ReadCase{"written",
                             encode_config({"1234", "abcdef", std::nullopt, true}),
                             {"1234", "abcdef", std::nullopt, true}},
                    ReadCase{"withSecretKey",
                             file(base_entries + str("secret_key", 5) + str("秘密", 6) + str("split_type", 7) + "\x89"),
                             {"1234", "abcdef", "秘密", false}},
                    ReadCase{"anyOrderUnknownKeysIgnored",
                             file(str("split_type", 1) + "\x88" + str("extra", 2) + str("x", 3) + str("api_key", 4) +
                                  str("k", 5) + str("app_id", 6) + str("a", 7)),
                             {"a", "k", std::nullopt, true}},
                    ReadCase{"smallIntegerSplitType",
                             file(base_entries + str("split_type", 5) + "\x4b\x02"),
                             {"1234", "abcdef", std::nullopt, true}},
                    ReadCase{"smallIntegerZero",
                             file(base_entries + str("split_type", 5) + std::string("\x4b\x00", 2)),
                             {"1234", "abcdef", std::nullopt, false}},
                    ReadCase{"fourByteCharacter",
                             file(str("app_id", 1) + str("\xf0\x9f\x98\x80", 2) + str("api_key", 3) + str("k", 4) +
                                  str("split_type", 5) + "\x88"),
                             {"\xf0\x9f\x98\x80", "k", std::nullopt, true}},
                    ReadCase{"bytesAfterStopIgnored",
                             file(base_entries + str("split_type", 5) + "\x88") + "garbage",
                             {"1234", "abcdef", std::nullopt, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes that decode_config must refuse, paired with the exact Status it must give.
struct BadCase {
    const char* name;
    std::string bytes;
    Status status;
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

class ConfigRefuseTest : public testing::TestWithParam<BadCase> {};

TEST_P(ConfigRefuseTest, refusesWithTheStatus)
{
    const auto got = decode_config(GetParam().bytes);
    // The streamed text is evaluated only when the assertion fails, that is when decoding
    // succeeded, so got->app_id is readable at that point.
    ASSERT_FALSE(got) << "read app_id " << got->app_id;
    EXPECT_EQ(got.status(), GetParam().status) << got.message();
}

namespace {

// A file whose app_id is value.
std::string with_app_id(const std::string& value)
{
    // Every part but the app_id value is valid, so the UTF-8 cases below can fail only because of
    // those bytes.
    return file(str("app_id", 1) + str(value, 2) + str("api_key", 3) + str("k", 4) + str("split_type", 5) + "\x88");
}

}  // namespace

// "truncatedAfterAString" keeps 30 bytes: 6 of header, 13 for str("app_id", 1) (opcode, four
// length bytes, six text bytes, two BINPUT bytes) and 11 for str("1234", 2). It therefore ends
// right after a complete string, with no stop. "lengthCutShort" has only two of the four length
// bytes and is truncated. "lengthPastTheEnd" declares 65,535 bytes but supplies 2 and gets
// string_overflow instead. A non-text key gets key_not_text, while a non-text app_id counts as
// missing credentials.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigRefuseTest,
    testing::Values(
        BadCase{"empty", std::string(), Status::config_bad_header},
        BadCase{"noProto", "\x7d\x28\x75\x2e"s, Status::config_bad_header},
        BadCase{"protocolTwo", "\x80\x02\x7d\x2e"s, Status::config_bad_header},
        BadCase{"truncatedAfterAString", file(base_entries + str("split_type", 5) + "\x88").substr(0, 30),
                Status::config_truncated},
        BadCase{"binputWithoutOperand", "\x80\x03\x7d\x71"s, Status::config_truncated},
        BadCase{"binint1WithoutOperand", "\x80\x03\x7d\x28\x4b"s, Status::config_truncated},
        BadCase{"lengthCutShort", "\x80\x03\x7d\x28\x58\x01\x00"s, Status::config_truncated},
        BadCase{"lengthPastTheEnd",
                "\x80\x03\x7d\x71\x00\x28\x58\xff\xff\x00\x00"
                "ab"s,
                Status::config_string_overflow},
        BadCase{"globalRefused", file(base_entries + str("split_type", 5) + "\x88" + "\x63os\nsystem\n"),
                Status::config_unknown_opcode},
        BadCase{"reduceRefused", file(base_entries + str("split_type", 5) + "\x52"), Status::config_unknown_opcode},
        BadCase{"bingetRefused", file(base_entries + str("split_type", 5) + "\x68\x02"), Status::config_unknown_opcode},
        BadCase{"truncatedUtf8", with_app_id("\xe4\xb8"), Status::config_bad_utf8},
        BadCase{"overlongUtf8", with_app_id("\xc0\xaf"), Status::config_bad_utf8},
        BadCase{"surrogateUtf8", with_app_id("\xed\xa0\x80"), Status::config_bad_utf8},
        BadCase{"pastU10FFFF", with_app_id("\xf4\x90\x80\x80"), Status::config_bad_utf8},
        BadCase{"strayContinuationByte", with_app_id("a\x80"), Status::config_bad_utf8},
        BadCase{"fiveByteLead", with_app_id("\xf8\x88\x80\x80\x80"), Status::config_bad_utf8},
        BadCase{"oddNumberOfItems", file(base_entries + str("split_type", 5)), Status::config_bad_structure},
        BadCase{"secondDict", "\x80\x03\x7d\x7d"s, Status::config_bad_structure},
        BadCase{"setitemsWithoutDict", "\x80\x03\x28\x75\x2e"s, Status::config_bad_structure},
        BadCase{"stopWithAnOpenMark", "\x80\x03\x7d\x28\x2e"s, Status::config_bad_structure},
        BadCase{"keyNotText", file("\x88"s + str("v", 1) + base_entries + str("split_type", 5) + "\x88"),
                Status::config_key_not_text},
        BadCase{"appIdNotText",
                file(str("app_id", 1) + "\x88" + str("api_key", 3) + str("k", 4) + str("split_type", 5) + "\x88"),
                Status::config_missing_credentials},
        BadCase{"missingApiKey", file(str("app_id", 1) + str("a", 2) + str("split_type", 5) + "\x88"),
                Status::config_missing_credentials},
        BadCase{"secretKeyNotText", file(base_entries + str("secret_key", 5) + "\x88" + str("split_type", 6) + "\x88"),
                Status::config_secret_not_text},
        BadCase{"missingSplitType", file(base_entries), Status::config_missing_split},
        BadCase{"splitTypeNotBool", file(base_entries + str("split_type", 5) + str("yes", 6)),
                Status::config_split_not_bool},
        BadCase{"tooLarge", file(base_entries + str("split_type", 5) + "\x88" + str(std::string(1100000, 'x'), 9)),
                Status::file_too_large}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Members are built in declaration order: dir, then cwd switches into it, then the presenter and
// the store, then app, which uses both. Destruction runs in reverse, so app goes first and the
// working directory is restored before dir is destroyed.
struct ConfigAppFixture : testing::Test {
    fixtures::TempDir dir;
    fixtures::ScopedCwd cwd{dir.path()};
    fakes::RecordingPresenter messages;
    fakes::MemoryStore store;
    std::unique_ptr<frontend::App> app = [this] {
        auto a = std::make_unique<frontend::App>(messages);
        a->set_credential_store(store);
        return a;
    }();
    // Shorthand for the app's main window, whose entries the tests fill and read.
    frontend::MainWindow& w() { return app->window(); }
};

}  // namespace

TEST_F(ConfigAppFixture, saveClearLoadRestoresAllFour)
{
    w().app_id->setText(QStringLiteral("应用1234"));
    w().api_key->setText(QStringLiteral("abcdef"));
    w().secret_key->setText(QStringLiteral("秘密的钥匙123"));
    w().split_type->setChecked(true);
    // A successful save shows two lines and asks the presenter to close the message on its own
    // after 3.
    app->save_config();
    ASSERT_EQ(messages.shown.back().lines,
              (QStringList{QStringLiteral("保存完毕"), QStringLiteral("已经生成一个info.pkl文件到本地")}));
    EXPECT_EQ(messages.shown.back().autoclose, 3);
    EXPECT_EQ(store.secret, "秘密的钥匙123");
    // None of the secret's characters may appear in info.pkl; only the store receives the secret.
    EXPECT_EQ(fixtures::read_file("info.pkl").find("秘密"), std::string::npos) << "secret written to the file";

    // Clearing the entries and unchecking the box means every value seen after load_config must
    // come from the file or the store.
    for (auto* e : {w().app_id, w().api_key, w().secret_key}) e->clear();
    w().split_type->setChecked(false);
    app->load_config();
    EXPECT_EQ(w().app_id->text(), QStringLiteral("应用1234"));
    EXPECT_EQ(w().api_key->text(), QStringLiteral("abcdef"));
    // info.pkl holds no secret, so this value can only have come back from the store.
    EXPECT_EQ(w().secret_key->text(), QStringLiteral("秘密的钥匙123"));
    EXPECT_TRUE(w().split_type->isChecked());
    EXPECT_EQ(messages.shown.back().lines, QStringList{QStringLiteral("配置文件载入完毕")});
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("提示"));
}

TEST_F(ConfigAppFixture, incompleteCredentialsWriteNothing)
{
    w().app_id->setText(QStringLiteral("123"));
    w().api_key->setText(QStringLiteral("abcdef"));
    w().secret_key->setText(QStringLiteral("abcdef"));
    // With these entries save_config reports an error asking to check the api details, and neither
    // info.pkl nor the store is written.
    app->save_config();
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("错误提示"));
    EXPECT_EQ(messages.shown.back().lines, QStringList{QStringLiteral("请检查你的api相关信息是否填写完成")});
    EXPECT_FALSE(fs::exists("info.pkl"));
    EXPECT_FALSE(store.secret.has_value());
}

TEST_F(ConfigAppFixture, unreachableStoreFailsTheSaveAndWritesNothing)
{
    // A file written in advance, so the test can show it is left exactly as it was.
    fixtures::write_file("info.pkl", encode_config({"old1", "oldkey", std::nullopt, false}));
    const std::string before = fixtures::read_file("info.pkl");
    store.reachable = false;
    w().app_id->setText(QStringLiteral("1234"));
    w().api_key->setText(QStringLiteral("abcdef"));
    w().secret_key->setText(QStringLiteral("abcdef"));
    // With the store unreachable, the save fails on the secret and the file is not replaced. The
    // shown lines carry the keyring_unavailable description and a note that info.pkl is unchanged.
    app->save_config();
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("错误提示"));
    EXPECT_EQ(messages.shown.back().lines, (QStringList{QStringLiteral("保存失败：SECRET_KEY无法存入系统密钥环"),
                                                        platform::qs(platform::describe(Status::keyring_unavailable)),
                                                        QStringLiteral("info.pkl没有改动")}));
    EXPECT_EQ(fixtures::read_file("info.pkl"), before);

    // Loading with the store unreachable still sets the secret, to the empty string.
    w().secret_key->setText(QStringLiteral("typed"));
    app->load_config();
    // app_id still comes from the file even though the store could not supply the secret.
    EXPECT_EQ(w().app_id->text(), QStringLiteral("old1"));
    EXPECT_EQ(w().secret_key->text(), QString());
}

TEST_F(ConfigAppFixture, unwritableFilePutsTheStoredSecretBack)
{
    store.secret = "the-old-secret";
    // The path points into a folder that does not exist, so the temporary file can't be created;
    // the expected description is temp_not_created with ENOENT.
    app->set_config_path(platform::utf8_from_path(dir.path() / "no-such-folder" / "info.pkl"));
    w().app_id->setText(QStringLiteral("1234"));
    w().api_key->setText(QStringLiteral("abcdef"));
    w().secret_key->setText(QStringLiteral("a-new-secret"));
    app->save_config();
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("错误提示"));
    EXPECT_EQ(messages.shown.back().lines,
              (QStringList{QStringLiteral("保存失败：无法写入info.pkl"),
                           platform::qs(platform::describe(platform::fail(Status::temp_not_created, {}, ENOENT)))}));
    // The store held the old secret before the save; after the file write fails it must hold that
    // secret again, not the new one.
    EXPECT_EQ(store.secret, "the-old-secret");
}

TEST_F(ConfigAppFixture, fileCarryingTheSecretLoadsItFromTheFile)
{
    // Both the store and the file hold a secret, and the file's value must win.
    store.secret = "from-the-store";
    fixtures::write_file("info.pkl", file(base_entries + str("secret_key", 5) + str("from-the-file", 6) +
                                          str("split_type", 7) + "\x88"));
    app->load_config();
    EXPECT_EQ(w().secret_key->text(), QStringLiteral("from-the-file"));
    EXPECT_TRUE(w().split_type->isChecked());
}

TEST_F(ConfigAppFixture, missingOrUnreadableFileChangesNoEntry)
{
    w().app_id->setText(QStringLiteral("keep"));
    // With no info.pkl present, load reports the missing file and leaves the entries alone.
    app->load_config();
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("错误提示"));
    EXPECT_EQ(messages.shown.back().lines, (QStringList{QStringLiteral("没有找到你的配置文件info.pkl"),
                                                        QStringLiteral("请检查你的文件是否在当前路径")}));
    // This file ends in the opcode that the "reduceRefused" case covers, so decoding refuses it
    // and the shown lines include the config_unknown_opcode description.
    fixtures::write_file("info.pkl", file(base_entries + str("split_type", 5) + "\x52"));
    app->load_config();
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("错误提示"));
    EXPECT_EQ(messages.shown.back().lines,
              (QStringList{QStringLiteral("配置文件info.pkl无法读取，没有载入任何内容"),
                           platform::qs(platform::describe(Status::config_unknown_opcode))}));
    EXPECT_EQ(w().app_id->text(), QStringLiteral("keep"));

    // A named pipe in its place: refused at once, nothing waits for a writer.
    if (!fixtures::NamedPipe::possible) GTEST_SKIP() << fixtures::NamedPipe::why_not;
    // The earlier file is removed so the pipe can take the same name.
    std::filesystem::remove("info.pkl");
    fixtures::NamedPipe pipe("info.pkl");
    ASSERT_TRUE(pipe.made());
    // load_config must report not_regular_file without blocking on the pipe, and must leave the
    // entries untouched.
    app->load_config();
    EXPECT_FALSE(pipe.released()) << "载入配置 waited on the pipe";
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("错误提示"));
    EXPECT_EQ(messages.shown.back().lines, (QStringList{QStringLiteral("配置文件info.pkl无法读取，没有载入任何内容"),
                                                        platform::qs(platform::describe(Status::not_regular_file))}));
    EXPECT_EQ(w().app_id->text(), QStringLiteral("keep"));
}
