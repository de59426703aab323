#include "fakes/recording_ui.h"
#include "fixtures/docx_builder.h"
#include "frontend/app.h"
#include "frontend/config_file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using frontend::ConfigRecord;
using frontend::decode_config;
using frontend::encode_config;

namespace {

// The layout written out by hand: tag bytes, little-endian lengths, UTF-8 strings.
std::string str(const std::string& s, int memo)
{
    std::string out = "\x58";
    const auto n = static_cast<std::uint32_t>(s.size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    return out + s + "\x71" + static_cast<char>(memo);
}

std::string file(const std::string& entries)
{
    return std::string("\x80\x03\x7d\x71\x00\x28", 6) + entries + "\x75\x2e";
}

}  // namespace

TEST(ConfigFile, writerBytesMatchTheLayout)
{
    EXPECT_EQ(encode_config({"1234", "abcdef", std::nullopt, true}),
              file(str("app_id", 1) + str("1234", 2) + str("api_key", 3) + str("abcdef", 4) + str("split_type", 5) + "\x88"));
    const std::string chinese = encode_config({"应用", "密钥值", "不会写入", false});
    EXPECT_EQ(chinese, file(str("app_id", 1) + str("应用", 2) + str("api_key", 3) + str("密钥值", 4) +
                            str("split_type", 5) + "\x89"));
    // The length operand counts bytes: two Chinese characters are six bytes.
    EXPECT_EQ(chinese.substr(6 + 13, 5), std::string("\x58\x06\x00\x00\x00", 5));
    EXPECT_EQ(encode_config({"", "", std::nullopt, false}).substr(0, 11),
              std::string("\x80\x03\x7d\x71\x00\x28\x58\x06\x00\x00\x00", 11));
}

struct ReadCase {
    const char* name;
    std::string bytes;
    bool readable;
    ConfigRecord expected;
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class ConfigReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ConfigReadTest, readsOnlyTheLayout)
{
    std::string error;
    const auto got = decode_config(GetParam().bytes, error);
    ASSERT_EQ(got.has_value(), GetParam().readable) << error;
    if (!got) {
        EXPECT_FALSE(error.empty());
        return;
    }
    EXPECT_EQ(got->app_id, GetParam().expected.app_id);
    EXPECT_EQ(got->api_key, GetParam().expected.api_key);
    EXPECT_EQ(got->secret_key, GetParam().expected.secret_key);
    EXPECT_EQ(got->split_type, GetParam().expected.split_type);
}

const std::string base_entries = str("app_id", 1) + str("1234", 2) + str("api_key", 3) + str("abcdef", 4);

INSTANTIATE_TEST_SUITE_P(Cases, ConfigReadTest,
    testing::Values(
        ReadCase{"written", encode_config({"1234", "abcdef", std::nullopt, true}), true, {"1234", "abcdef", std::nullopt, true}},
        ReadCase{"withSecretKey", file(base_entries + str("secret_key", 5) + str("秘密", 6) + str("split_type", 7) + "\x89"),
                 true, {"1234", "abcdef", "秘密", false}},
        ReadCase{"anyOrderUnknownKeysIgnored",
                 file(str("split_type", 1) + "\x88" + str("extra", 2) + str("x", 3) + str("api_key", 4) + str("k", 5) +
                      str("app_id", 6) + str("a", 7)),
                 true, {"a", "k", std::nullopt, true}},
        ReadCase{"smallIntegerSplitType", file(base_entries + str("split_type", 5) + "\x4b\x02"), true,
                 {"1234", "abcdef", std::nullopt, true}},
        ReadCase{"smallIntegerZero", file(base_entries + str("split_type", 5) + std::string("\x4b\x00", 2)), true,
                 {"1234", "abcdef", std::nullopt, false}},
        ReadCase{"bytesAfterEndIgnored", file(base_entries + str("split_type", 5) + "\x88") + "garbage", true,
                 {"1234", "abcdef", std::nullopt, true}},
        ReadCase{"truncated", file(base_entries + str("split_type", 5) + "\x88").substr(0, 30), false, {}},
        ReadCase{"lengthPastTheEnd", std::string("\x80\x03\x7d\x71\x00\x28\x58\xff\xff\x00\x00" "ab", 13), false, {}},
        ReadCase{"otherTag", file(base_entries + str("split_type", 5) + "\x88" + "\x63os\nsystem\n"), false, {}},
        ReadCase{"reduceTagRefused", file(base_entries + str("split_type", 5) + "\x52"), false, {}},
        ReadCase{"wrongKindForSplitType", file(base_entries + str("split_type", 5) + str("yes", 6)), false, {}},
        ReadCase{"wrongKindForAppId", file(str("app_id", 1) + "\x88" + str("api_key", 3) + str("k", 4) + str("split_type", 5) + "\x88"), false, {}},
        ReadCase{"missingSplitType", file(base_entries), false, {}},
        ReadCase{"missingApiKey", file(str("app_id", 1) + str("a", 2) + str("split_type", 5) + "\x88"), false, {}},
        ReadCase{"invalidUtf8", file(str("app_id", 1) + str("\xe4\xb8", 2) + str("api_key", 3) + str("k", 4) + str("split_type", 5) + "\x88"), false, {}},
        ReadCase{"oddNumberOfItems", file(base_entries + str("split_type", 5)), false, {}},
        ReadCase{"noHeader", std::string("\x7d\x28\x75\x2e"), false, {}},
        ReadCase{"empty", std::string(), false, {}},
        ReadCase{"tooLarge", file(base_entries + str("split_type", 5) + "\x88" + str(std::string(1100000, 'x'), 9)), false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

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
    frontend::MainWindow& w() { return app->window(); }
};

}  // namespace

TEST_F(ConfigAppFixture, saveClearLoadRestoresAllFour)
{
    w().app_id->setText(QStringLiteral("应用1234"));
    w().api_key->setText(QStringLiteral("abcdef"));
    w().secret_key->setText(QStringLiteral("秘密的钥匙123"));
    w().split_type->setChecked(true);
    app->save_config();
    ASSERT_EQ(messages.shown.back().lines, (QStringList{QStringLiteral("保存完毕"), QStringLiteral("已经生成一个info.pkl文件到本地")}));
    EXPECT_EQ(messages.shown.back().autoclose, 3);
    EXPECT_EQ(store.secret, "秘密的钥匙123");
    EXPECT_EQ(fixtures::read_file("info.pkl").find("秘密"), std::string::npos) << "secret written to the file";

    for (auto* e : {w().app_id, w().api_key, w().secret_key}) e->clear();
    w().split_type->setChecked(false);
    app->load_config();
    EXPECT_EQ(w().app_id->text(), QStringLiteral("应用1234"));
    EXPECT_EQ(w().api_key->text(), QStringLiteral("abcdef"));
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
    app->save_config();
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("错误提示"));
    EXPECT_EQ(messages.shown.back().lines, QStringList{QStringLiteral("请检查你的api相关信息是否填写完成")});
    EXPECT_FALSE(fs::exists("info.pkl"));
    EXPECT_FALSE(store.secret.has_value());
}

TEST_F(ConfigAppFixture, unreachableStoreFailsTheSaveAndWritesNothing)
{
    fixtures::write_file("info.pkl", encode_config({"old1", "oldkey", std::nullopt, false}));
    const std::string before = fixtures::read_file("info.pkl");
    store.reachable = false;
    w().app_id->setText(QStringLiteral("1234"));
    w().api_key->setText(QStringLiteral("abcdef"));
    w().secret_key->setText(QStringLiteral("abcdef"));
    app->save_config();
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("错误提示"));
    EXPECT_EQ(fixtures::read_file("info.pkl"), before);

    // Loading with the store unreachable still sets the secret, to the empty string.
    w().secret_key->setText(QStringLiteral("typed"));
    app->load_config();
    EXPECT_EQ(w().app_id->text(), QStringLiteral("old1"));
    EXPECT_EQ(w().secret_key->text(), QString());
}

TEST_F(ConfigAppFixture, fileCarryingTheSecretLoadsItFromTheFile)
{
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
    app->load_config();
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("错误提示"));
    EXPECT_EQ(messages.shown.back().lines,
              (QStringList{QStringLiteral("没有找到你的配置文件info.pkl"), QStringLiteral("请检查你的文件是否在当前路径")}));
    fixtures::write_file("info.pkl", file(base_entries + str("split_type", 5) + "\x52"));
    app->load_config();
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("错误提示"));
    EXPECT_EQ(w().app_id->text(), QStringLiteral("keep"));
}
