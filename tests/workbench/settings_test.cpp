// The workbench's settings: a private file, the service's address in 高级, and the credentials found as the
// command line finds them.

#include "fakes/fake_ecnet.h"
#include "fixtures/workbench_setup.h"
#include "settings/config_file.h"
#include "workbench/dialogs.h"
#include "workbench/workbench_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <sys/stat.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Windows files have no permission bits: there a user's settings are private by the folder they live in
// (%APPDATA%), whose access list is the user's own.
#ifndef _WIN32
unsigned mode_of(const fs::path& path)
{
    // Zero-initialised so that a failed stat leaves nothing stale; a missing file then reads as
    // mode 0 and fails the 0600 check instead of passing by accident.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    // Only the permission bits are kept: a regular file's full mode of 0100600 becomes 0600.
    return st.st_mode & 0777;
}
#endif

// Each test gets its own folder, an in-memory secret store, a fake service and an environment map
// that the window reads in place of the process's.
struct ServiceSettings : testing::Test {
    fixtures::TempDir dir;
    fakes::MemoryStore secrets;
    fakes::FakeEcnet fake;
    std::map<std::string, std::string> environment;

    // This is the same file the tests read back as dir / "config" / "workbench.ini".
    QString ini() const { return QString::fromStdString((dir / "config" / "workbench.ini").string()); }

    std::unique_ptr<workbench::WorkbenchWindow> window()
    {
        workbench::WorkbenchEnvironment env = fixtures::window_environment(dir, secrets);
        // The lambda captures this and looks the map up at call time, so the fixture must outlive
        // the window. A name missing from the map reads as unset, and an empty map means no
        // variable is set at all.
        env.environment = [this](const char* name) -> std::optional<std::string> {
            const auto it = environment.find(name);
            if (it == environment.end()) return std::nullopt;
            return it->second;
        };
        return std::make_unique<workbench::WorkbenchWindow>(std::move(env));
    }

    workbench::WorkbenchSettings base_settings() const
    {
        workbench::WorkbenchSettings s = fixtures::reporting_into(dir.path());
        // A zero interval means no pause between requests, so a run with the service ends at once.
        s.interval_seconds = 0;
        s.engine = analysis::Engine::service;
        return s;
    }

    // Checks one document with the service; true when the run ended with it checked.
    bool check_with_service(workbench::WorkbenchWindow& w)
    {
        // The document is written anew on each call; its one misspelt sentence makes one request
        // to the service.
        const fs::path doc = dir / "通知.docx";
        fixtures::write_file(doc, fixtures::make_docx(fixtures::para("我们要再接再励，争取更大的胜利和新的成绩。")));
        w.add_paths({doc});
        // The engine is chosen by its data value rather than its label.
        w.engine_box->setCurrentIndex(w.engine_box->findData(static_cast<int>(analysis::Engine::service)));
        // It returns false at the first step that fails. Row 0 is assumed to be the document just
        // added, so the list must have been empty before.
        if (!w.start_check()) return false;
        if (!fixtures::serve_until([&] { return !w.running(); })) return false;
        return w.documents.entry(0).state == workbench::DocumentState::done;
    }
};

}  // namespace

TEST_F(ServiceSettings, settingsFileIsPrivateAndHoldsNoSecret)
{
    workbench::WorkbenchSettings s = base_settings();
    s.app_id = "1234";
    s.api_key = "good-api-key";
    ASSERT_TRUE(workbench::save_settings(ini(), s));
    const fs::path file = dir / "config" / "workbench.ini";
#ifndef _WIN32
    EXPECT_EQ(mode_of(file), 0600u);
    // A file left readable by everyone by an earlier version is made private when next saved.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    ASSERT_TRUE(workbench::save_settings(ini(), s));
    EXPECT_EQ(mode_of(file), 0600u);
#endif

    secrets.secret = "good-secret-key";
    // Opening and closing the window saves the settings while the store holds the secret; the file
    // must stay 0600 and must never contain the secret.
    auto w = window();
    w->close();
#ifndef _WIN32
    EXPECT_EQ(mode_of(file), 0600u);
#endif
    EXPECT_EQ(fixtures::read_file(file).find("good-secret-key"), std::string::npos);
}

TEST_F(ServiceSettings, addressFromTheAdvancedPartIsUsedAndPlainHttpElsewhereIsRefused)
{
    workbench::WorkbenchSettings s = base_settings();
    s.app_id = "1234";
    s.api_key = "good-api-key";
    workbench::SettingsDialog dialog(s, QStringLiteral("good-secret-key"));
    EXPECT_TRUE(dialog.endpoint->text().isEmpty());  // the public service
    dialog.endpoint->setText(QStringLiteral("http://aip.example.com"));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.message->text().contains(QStringLiteral("https://"))) << dialog.message->text().toStdString();

    // The fake's own base address is accepted where the earlier one was refused.
    dialog.endpoint->setText(QString::fromStdString(fake.base()));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    dialog.apply_to(s);
    EXPECT_EQ(s.endpoint, fake.base());
    ASSERT_TRUE(workbench::save_settings(ini(), s));
    EXPECT_EQ(workbench::load_settings(ini()).endpoint, fake.base());

    secrets.secret = "good-secret-key";
    auto w = window();
    ASSERT_TRUE(check_with_service(*w)) << w->status_text().toStdString();
    // Exactly one request means the one sentence went to the address set here.
    EXPECT_EQ(fake.ecnet_requests().size(), 1u);

    // Emptied, the field means the public service again.
    workbench::SettingsDialog again(s, {});
    EXPECT_EQ(again.endpoint->text().toStdString(), fake.base());
    again.endpoint->clear();
    again.apply_to(s);
    // Clearing the field stores the default base address rather than an empty one.
    EXPECT_EQ(s.endpoint, analysis::default_service_base);
}

TEST_F(ServiceSettings, credentialsComeFromTheEnvironmentFirst)
{
    // The settings name a key the service refuses; the environment's are used instead.
    workbench::WorkbenchSettings s = base_settings();
    s.app_id = "1234";
    s.api_key = "wrong-api-key";
    s.endpoint = fake.base();
    ASSERT_TRUE(workbench::save_settings(ini(), s));
    // The environment's good key wins over the wrong key saved in the settings; a refused key
    // would end the run without making a request.
    environment = {{"CHENGWENXIA_APP_ID", "1234"},
                   {"CHENGWENXIA_API_KEY", "good-api-key"},
                   {"CHENGWENXIA_SECRET_KEY", "good-secret-key"}};
    auto w = window();
    ASSERT_TRUE(check_with_service(*w)) << w->status_text().toStdString();
    EXPECT_EQ(fake.ecnet_requests().size(), 1u);
}

TEST_F(ServiceSettings, infoPklOfTheWindowSuppliesThePairWhenTheSettingsHaveNone)
{
    workbench::WorkbenchSettings s = base_settings();
    s.endpoint = fake.base();
    ASSERT_TRUE(workbench::save_settings(ini(), s));
    // The settings hold no id or key, so the pair comes from the info.pkl in the test folder, and
    // the secret comes from the store.
    fixtures::write_file(dir / "info.pkl", settings::encode_config({"1234", "good-api-key", std::nullopt, false}));
    secrets.secret = "good-secret-key";
    auto w = window();
    ASSERT_TRUE(check_with_service(*w)) << w->status_text().toStdString();
    EXPECT_EQ(fake.ecnet_requests().size(), 1u);
}
