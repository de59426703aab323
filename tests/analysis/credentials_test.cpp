// Where the service's credentials are found: one order for every program (the environment, the workbench's
// settings, info.pkl, the keyring), and which service addresses a user may give.
#include "fixtures/docx_builder.h"
#include "settings/config_file.h"
#include "settings/credentials.h"

#include <gtest/gtest.h>

#include <map>

using settings::CredentialOrigin;

namespace {

// One row of the table in the first test, giving what each source holds and what find_credentials
// must report. configured is compared on every row; the credentials and both origins are compared
// only when found is set.
struct Situation {
    const char* name;
    std::map<std::string, std::string> environment;
    std::string workbench_ini;  // empty: no file
    // When set, this record is written to info.pkl through info_pkl_bytes. std::nullopt leaves no
    // info.pkl at all.
    std::optional<settings::ConfigRecord> info_pkl;
    std::string keyring;  // empty: nothing stored
    // Expected: the credentials, or nothing; where the pair and the secret came from.
    std::optional<settings::Credentials> found;
    CredentialOrigin keys_from = CredentialOrigin::environment;
    CredentialOrigin secret_from = CredentialOrigin::environment;
    // Only the "nothing set up" row expects false: a keyring secret with no pair anywhere is not
    // set up. A pair with no secret anywhere is set up, yet nothing is found.
    bool configured = true;
};

// info.pkl with a secret key of its own, as older versions wrote it.
std::string info_pkl_bytes(const settings::ConfigRecord& r)
{
    // Starts from the writer's own encoding. A record without a secret gets these bytes back
    // unchanged.
    std::string bytes = settings::encode_config(r);
    if (!r.secret_key) return bytes;
    const std::string split = std::string("\x58\x0a\x00\x00\x00", 5) + "split_type";
    // n carries the secret's size in a single char of the inserted entry.
    const auto n = static_cast<char>(r.secret_key->size());
    const std::string secret = std::string("\x58\x0a\x00\x00\x00", 5) + "secret_key" + "\x71\x05" +
                               std::string{'\x58', n, '\0', '\0', '\0'} + *r.secret_key + "\x71\x06";
    // The secret entry goes in just before the first split_type entry. The result is
    // encode_config's bytes with one extra entry in the middle.
    bytes.insert(bytes.find(split), secret);
    return bytes;
}

}  // namespace

TEST(Credentials, foundInOneOrderEnvironmentWorkbenchInfoPklKeyring)
{
    // The workbench file's [service] section supplies the pair wb-id/wb-key. It also holds an
    // unrelated interval_seconds key.
    const std::string ini = "[service]\napp_id=wb-id\napi_key=wb-key\ninterval_seconds=0.5\n";
    // pkl carries no secret. old_pkl differs only by pkl-secret, which info_pkl_bytes writes as an
    // extra entry.
    const settings::ConfigRecord pkl{"pkl-id", "pkl-key", std::nullopt, false};
    const settings::ConfigRecord old_pkl{"pkl-id", "pkl-key", std::string("pkl-secret"), false};
    // With all three variables set, every other source is passed over, even old_pkl's own secret.
    const std::map<std::string, std::string> all_env = {
        {"CHENGWENXIA_APP_ID", "env-id"}, {"CHENGWENXIA_API_KEY", "env-key"}, {"CHENGWENXIA_SECRET_KEY", "env-secret"}};
    // Worked row, "half a pair": only the app id is in the environment, so the pair comes whole
    // from the workbench (wb-id, wb-key). Neither the environment nor pkl holds a secret, so
    // "ring" comes from the keyring. In the next row, old_pkl's secret is ignored because its pair
    // lost to the workbench's.
    const std::vector<Situation> setups = {
        {"the environment before everything", all_env, ini, old_pkl, "ring",
         settings::Credentials{"env-id", "env-key", "env-secret"}},
        {"the environment's pair, the keyring's secret",
         {{"CHENGWENXIA_APP_ID", "env-id"}, {"CHENGWENXIA_API_KEY", "env-key"}}, ini, pkl, "ring",
         settings::Credentials{"env-id", "env-key", "ring"}, CredentialOrigin::environment, CredentialOrigin::keyring},
        {"half a pair in the environment is passed over", {{"CHENGWENXIA_APP_ID", "env-id"}}, ini, pkl, "ring",
         settings::Credentials{"wb-id", "wb-key", "ring"}, CredentialOrigin::workbench, CredentialOrigin::keyring},
        {"the workbench before info.pkl, whose own secret goes only with its own pair", {}, ini, old_pkl, "ring",
         settings::Credentials{"wb-id", "wb-key", "ring"}, CredentialOrigin::workbench, CredentialOrigin::keyring},
        {"the secret from the environment with the workbench's pair", {{"CHENGWENXIA_SECRET_KEY", "env-secret"}}, ini,
         std::nullopt, "", settings::Credentials{"wb-id", "wb-key", "env-secret"}, CredentialOrigin::workbench,
         CredentialOrigin::environment},
        {"an older info.pkl carries its secret", {}, "", old_pkl, "ring",
         settings::Credentials{"pkl-id", "pkl-key", "pkl-secret"}, CredentialOrigin::info_pkl, CredentialOrigin::info_pkl},
        {"a workbench file without an API_KEY falls through to info.pkl", {}, "[service]\napp_id=wb-id\n", pkl, "ring",
         settings::Credentials{"pkl-id", "pkl-key", "ring"}, CredentialOrigin::info_pkl, CredentialOrigin::keyring},
        {"quoted and escaped values as the settings writer stores them", {},
         "[window]\napp_id=other\n[service]\napp_id=\"a, b\"\napi_key=\\x4e2d-key\n", std::nullopt, "ring",
         settings::Credentials{"a, b", "中-key", "ring"}, CredentialOrigin::workbench, CredentialOrigin::keyring},
        {"a pair without a secret anywhere", {}, ini, std::nullopt, "", std::nullopt},
        {"nothing set up", {}, "", std::nullopt, "ring", std::nullopt, CredentialOrigin::environment,
         CredentialOrigin::environment, false},
    };
    for (const Situation& s : setups) {
        SCOPED_TRACE(s.name);
        // A fresh directory per row, so files written for one row never reach the next.
        fixtures::TempDir dir;
        settings::CredentialPlaces places;
        // Names are looked up in the row's map instead of the process environment. Any name
        // missing from the map reads as unset.
        places.environment = [&](const char* name) -> std::optional<std::string> {
            const auto it = s.environment.find(name);
            if (it == s.environment.end()) return std::nullopt;
            return it->second;
        };
        // Both paths are set even when no file is written there, so the search meets a missing
        // file rather than an unset place.
        places.workbench_settings = dir / "workbench.ini";
        places.info_pkl = dir / "info.pkl";
        if (!s.workbench_ini.empty()) fixtures::write_file(places.workbench_settings, s.workbench_ini);
        if (s.info_pkl) fixtures::write_file(places.info_pkl, info_pkl_bytes(*s.info_pkl));
        // An empty keyring string stands for a keyring with no entry. It is reported as the
        // keyring_no_entry failure, not as an empty secret.
        places.keyring = [&]() -> platform::Result<std::string> {
            if (s.keyring.empty()) return platform::fail(platform::Status::keyring_no_entry);
            return s.keyring;
        };
        const settings::CredentialSearch found = settings::find_credentials(places);
        EXPECT_EQ(found.configured, s.configured);
        // ASSERT so the dereferences below never run on an empty result. On a mismatch, the
        // search's failure is printed.
        ASSERT_EQ(found.found.has_value(), s.found.has_value()) << platform::describe(found.failure);
        // Rows expecting no credentials check only configured and whether anything was found.
        if (!s.found) continue;
        EXPECT_EQ(found.found->app_id, s.found->app_id);
        EXPECT_EQ(found.found->api_key, s.found->api_key);
        EXPECT_EQ(found.found->secret_key, s.found->secret_key);
        EXPECT_EQ(found.keys_from, s.keys_from);
        EXPECT_EQ(found.secret_from, s.secret_from);
    }
}

TEST(Credentials, anUnreadableInfoPklIsASetUpThatFailsWithItsReason)
{
    fixtures::TempDir dir;
    settings::CredentialPlaces places;
    // Every name reads as unset, so the search reaches the files. workbench_settings and keyring
    // are not assigned in this test.
    places.environment = [](const char*) { return std::optional<std::string>(); };
    places.info_pkl = dir / "info.pkl";
    fixtures::write_file(places.info_pkl, "not a settings file");
    const settings::CredentialSearch found = settings::find_credentials(places);
    EXPECT_FALSE(found.found);
    EXPECT_TRUE(found.configured);
    // The bad header is kept as the reason, so an unreadable file is told apart from a missing
    // one.
    EXPECT_EQ(found.failure.status, platform::Status::config_bad_header);
}

TEST(Credentials, plainHttpOnlyToThisMachine)
{
    const std::vector<std::pair<std::string, bool>> addresses = {
        {"https://aip.baidubce.com", true},
        {"https://gateway.example.cn:8443/nlp", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost:9000/", true},
        {"http://[::1]:9000", true},
        {"http://LOCALHOST", true},
        {"http://aip.baidubce.com", false},
        {"http://127.0.0.1.example.com", false},  // a name that only starts like a loopback address
        {"http://192.168.1.10:8080", false},
        {"ftp://127.0.0.1", false},
        {"aip.baidubce.com", false},
        {"https://", false},
        {"https://:443", false},
    };
    for (const auto& [address, allowed] : addresses) {
        // An empty string means accepted. Otherwise the returned text describes the problem and is
        // printed on failure.
        const std::string problem = settings::endpoint_problem(address);
        EXPECT_EQ(problem.empty(), allowed) << address << ": " << problem;
    }
}
