// The credential store against a real Secret Service (run under run-with-keyring.sh), and without any D-Bus; on
// Windows against the Credential Manager, which every session has.
#include "fakes/recording_ui.h"
#include "fixtures/docx_builder.h"
#include "frontend/app.h"
#include "platform_qt/credential_store.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>

namespace {

// On Windows the Credential Manager is always there. Elsewhere the live store is used only when
// CWX_KEYRING is exactly "live".
bool live_keyring()
{
#ifdef _WIN32
    return true;
#else
    const char* mode = std::getenv("CWX_KEYRING");
    return mode && std::string(mode) == "live";
#endif
}

}  // namespace

TEST(Keyring, saveThenLoadThroughTheWindow)
{
    if (!live_keyring()) GTEST_SKIP() << "needs the private keyring of run-with-keyring.sh";
    fixtures::TempDir dir;
    fixtures::ScopedCwd cwd(dir.path());
    fakes::RecordingPresenter messages;
    // The test's own service and key names, so a real user's entry is never touched.
    platform::KeychainStore store("chengwenxia-test", "secret_key");
    frontend::App app(messages);
    // The store must be set before save_config, or the app uses its own store.
    app.set_credential_store(store);
    app.window().app_id->setText(QStringLiteral("1234"));
    app.window().api_key->setText(QStringLiteral("abcdef"));
    app.window().secret_key->setText(QStringLiteral("密钥-secret-987"));
    app.save_config();
    ASSERT_EQ(messages.shown.back().title, QStringLiteral("提示"))
        << messages.shown.back().lines.join(u' ').toStdString();
    // The secret goes only to the store, never into the settings file.
    EXPECT_EQ(fixtures::read_file("info.pkl").find("secret-987"), std::string::npos);

    // Clearing the field first shows that load_config fills it from the store and not from what
    // the window still held.
    app.window().secret_key->clear();
    app.load_config();
    EXPECT_EQ(app.window().secret_key->text(), QStringLiteral("密钥-secret-987"));

    // A second save replaces the entry.
    app.window().secret_key->setText(QStringLiteral("another-secret"));
    app.save_config();
    // Reads the store directly, so the replacement is checked without going through the app.
    const platform::Result<std::string> stored = store.load();
    ASSERT_TRUE(stored) << stored.message();
    EXPECT_EQ(*stored, "another-secret");
}

TEST(Keyring, anEntryNeverSavedIsReportedAsMissing)
{
    if (!live_keyring()) GTEST_SKIP() << "needs the private keyring of run-with-keyring.sh";
    platform::KeychainStore store("chengwenxia-test", "never-saved");
    EXPECT_EQ(store.load().status(), platform::Status::keyring_no_entry);
}

TEST(Keyring, noSessionBusFailsTheSaveCleanly)
{
    // The opposite condition to the other tests: this test runs only when no live keyring is set
    // up.
    if (live_keyring()) GTEST_SKIP() << "runs without a D-Bus session (Linux only)";
    fixtures::TempDir dir;
    fixtures::ScopedCwd cwd(dir.path());
    fakes::RecordingPresenter messages;
    frontend::App app(messages);  // the real store
    app.window().app_id->setText(QStringLiteral("1234"));
    app.window().api_key->setText(QStringLiteral("abcdef"));
    app.window().secret_key->setText(QStringLiteral("abcdef"));
    app.save_config();
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("错误提示"));
    // When the store fails, nothing is saved, not even the non-secret fields.
    EXPECT_FALSE(std::filesystem::exists("info.pkl"));
}

int main(int argc, char** argv)
{
#ifndef _WIN32
    // On Windows the program's own platform, the only one linked in, under the tests' virtual display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // The QApplication must exist before any window is built and before gtest takes its arguments.
    QApplication qt(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
