#pragma once

// The service's credentials, found the same way by every program: the environment first, then the
// workbench's settings, then info.pkl, then the system keyring. The APP_ID and API_KEY come as a pair from the
// first place that holds both; the SECRET_KEY from the environment, from an older info.pkl that still carries
// it (only beside that file's own pair), or from the keyring. The secret is never written to a file.

#include "platform/status.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace settings {

struct Credentials {
    std::string app_id;
    std::string api_key;
    std::string secret_key;
};

// Where a part of the credentials was found.
enum class CredentialOrigin { environment, workbench, info_pkl, keyring };

// The places looked in; each empty one is left out.
struct CredentialPlaces {
    // The environment: CHENGWENXIA_APP_ID, CHENGWENXIA_API_KEY, CHENGWENXIA_SECRET_KEY.
    std::function<std::optional<std::string>(const char* name)> environment = process_environment;
    std::filesystem::path workbench_settings;  // the workbench's settings file (workbench.ini)
    // The workbench's pair as the running workbench holds it; when given, its file is not read.
    std::optional<std::pair<std::string, std::string>> workbench_keys;
    std::filesystem::path info_pkl;            // the window's settings file
    std::function<platform::Result<std::string>()> keyring;  // the stored secret

    static std::optional<std::string> process_environment(const char* name);
};

// What the search came to.
struct CredentialSearch {
    std::optional<Credentials> found;
    CredentialOrigin keys_from = CredentialOrigin::environment;  // where the APP_ID and API_KEY were found
    CredentialOrigin secret_from = CredentialOrigin::environment;
    // Without credentials: whether anything was set up at all (a variable, a pair in a settings file, an
    // info.pkl that exists). A user who never set anything up is not told of a failure.
    bool configured = false;
    // Without credentials: why (the reading of info.pkl, keyring_no_entry without a secret, or
    // service_not_configured).
    platform::Failure failure;
    bool no_secret = false;  // the pair was found, the secret nowhere
};

CredentialSearch find_credentials(const CredentialPlaces& places);

// The workbench's settings file in the per-user settings folder ($XDG_CONFIG_HOME/chengwenxia/workbench.ini);
// empty when there is no such folder.
std::filesystem::path workbench_settings_path();

// The APP_ID and API_KEY kept in the workbench's settings file (its [service] section); nothing when the file
// cannot be read or lacks either.
std::optional<std::pair<std::string, std::string>> read_workbench_keys(const std::filesystem::path& path);

// Settings files hold the API_KEY: they are readable by their owner only.
inline constexpr unsigned private_file_mode = 0600;

// Whether a service address may be used: http or https with a host; plain http only to this machine
// (localhost, 127.x.x.x, ::1), where nothing travels over a network. Empty when it may, else why not (Chinese).
std::string endpoint_problem(const std::string& address);

}  // namespace settings
