/*
 * Finds the service credentials by trying sources in order. The app id and API key come from
 * environment variables as a pair, then from the [service] section of the workbench INI file, then
 * from info.pkl. The secret comes from the environment, then from info.pkl's own secret, then from
 * the keyring. CredentialPlaces supplies each source as a function, a path or a ready value.
 * CredentialSearch records where each part came from, whether anything was configured at all, and
 * the first failure. endpoint_problem checks a service address separately.
 */
#include "settings/credentials.h"

#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/user_folders.h"
#include "settings/config_file.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <tuple>

namespace settings {

namespace {

// Only spaces, tabs and carriage returns are stripped, which removes the \r left when CRLF text is
// split on \n.
std::string trim(std::string s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Example: 0x4E2D gives E4 B8 AD. ini_value passes at most four hex digits, so the three-byte form
// is the largest needed.
void put_utf8(std::string& out, unsigned c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

unsigned hex_digit(char c)
{
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    return static_cast<unsigned>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
}

// A value as the INI writer of the workbench stores a string: bare, or in quotes; \\, \", \t, \n and \xhhhh
// (a UTF-16 unit) escaped.
std::string ini_value(const std::string& raw)
{
    std::string v = trim(raw);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        // Bare quotes are dropped wherever they appear, but an escaped quote reaches the escape
        // branch and is kept.
        if (c == '"') continue;
        // A backslash as the last character is kept as it is.
        if (c != '\\' || i + 1 >= v.size()) {
            out += c;
            continue;
        }
        const char e = v[++i];
        // Reads up to four hex digits and stops at the first non-hex character. Example: \x41z
        // gives A and then z.
        if (e == 'x') {
            unsigned code = 0;
            std::size_t k = 0;
            for (; k < 4 && i + 1 < v.size() && std::isxdigit(static_cast<unsigned char>(v[i + 1])); ++k, ++i)
                code = code * 16 + hex_digit(v[i + 1]);
            put_utf8(out, code);
        } else if (e == 't') {
            out += '\t';
        } else if (e == 'n') {
            out += '\n';
        } else if (e == 'r') {
            out += '\r';
        } else {
            out += e;
        }
    }
    return out;
}

}  // namespace

// A variable that is set but empty comes back as an empty string; find_credentials treats that as
// unset.
std::optional<std::string> CredentialPlaces::process_environment(const char* name)
{
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::filesystem::path workbench_settings_path()
{
    const auto folder = platform::user_folder(platform::UserFolder::config);
    if (!folder) return {};
    return *folder / "workbench.ini";
}

// Only key lines inside a section named exactly service count, and keys before any section are
// ignored. A later line overwrites an earlier one. Both values must end up non-empty.
std::optional<std::pair<std::string, std::string>> read_workbench_keys(const std::filesystem::path& path)
{
    if (path.empty()) return std::nullopt;
    const platform::Result<std::string> bytes = platform::read_file(platform::utf8_from_path(path), max_config_bytes);
    if (!bytes) return std::nullopt;
    std::string section, app_id, api_key;
    std::size_t at = 0;
    while (at < bytes->size()) {
        std::size_t end = bytes->find('\n', at);
        if (end == std::string::npos) end = bytes->size();
        const std::string line = trim(bytes->substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos || section != "service") continue;
        const std::string key = trim(line.substr(0, eq));
        if (key == "app_id") app_id = ini_value(line.substr(eq + 1));
        if (key == "api_key") api_key = ini_value(line.substr(eq + 1));
    }
    if (app_id.empty() || api_key.empty()) return std::nullopt;
    return std::make_pair(app_id, api_key);
}

CredentialSearch find_credentials(const CredentialPlaces& places)
{
    CredentialSearch search;
    const auto env = [&](const char* name) -> std::optional<std::string> {
        if (!places.environment) return std::nullopt;
        auto v = places.environment(name);
        if (v && v->empty()) return std::nullopt;
        return v;
    };
    const auto env_id = env("CHENGWENXIA_APP_ID");
    const auto env_key = env("CHENGWENXIA_API_KEY");
    const auto env_secret = env("CHENGWENXIA_SECRET_KEY");
    // configured becomes true if any one variable is set, even when the pair is incomplete.
    search.configured = env_id || env_key || env_secret;

    Credentials c;
    std::optional<std::string> file_secret;  // an older info.pkl's own secret, beside its own pair
    bool have_keys = false;
    // The environment is used only when both variables are set; a single one falls through to the
    // workbench source.
    if (env_id && env_key) {
        c.app_id = *env_id;
        c.api_key = *env_key;
        search.keys_from = CredentialOrigin::environment;
        have_keys = true;
    }
    if (!have_keys) {
        // A ready workbench_keys value is used instead of reading the INI file.
        const auto keys = places.workbench_keys ? places.workbench_keys : read_workbench_keys(places.workbench_settings);
        if (keys && !keys->first.empty() && !keys->second.empty()) {
            std::tie(c.app_id, c.api_key) = *keys;
            search.keys_from = CredentialOrigin::workbench;
            have_keys = true;
        }
    }
    if (!have_keys && !places.info_pkl.empty()) {
        const platform::Result<ConfigRecord> record = load_config(platform::utf8_from_path(places.info_pkl));
        if (record) {
            c.app_id = record->app_id;
            c.api_key = record->api_key;
            file_secret = record->secret_key;
            search.keys_from = CredentialOrigin::info_pkl;
            have_keys = true;
        } else {
            // A failing info.pkl ends the search at once, without looking for a secret. A missing
            // file does not count as configured, but any other failure does.
            const bool missing = record.status() == platform::Status::open_failed && record.failure().code == ENOENT;
            search.configured = search.configured || !missing;
            search.failure = record.failure();
            return search;
        }
    }
    if (!have_keys) {
        search.failure = platform::fail(platform::Status::service_not_configured);
        return search;
    }
    search.configured = true;
    // file_secret is set only when the keys came from info.pkl, so that file's secret is used only
    // with its own pair. A keyring that fails or returns empty leads to no_secret below.
    if (env_secret) {
        c.secret_key = *env_secret;
        search.secret_from = CredentialOrigin::environment;
    } else if (file_secret && !file_secret->empty()) {
        c.secret_key = *file_secret;
        search.secret_from = CredentialOrigin::info_pkl;
    } else if (places.keyring) {
        if (const platform::Result<std::string> stored = places.keyring(); stored && !stored->empty()) {
            c.secret_key = *stored;
            search.secret_from = CredentialOrigin::keyring;
        }
    }
    if (c.secret_key.empty()) {
        search.no_secret = true;
        search.failure = platform::fail(platform::Status::keyring_no_entry);
        return search;
    }
    search.found = std::move(c);
    return search;
}

std::string endpoint_problem(const std::string& address)
{
    const auto scheme_end = address.find("://");
    if (scheme_end == std::string::npos) return "服务地址应以 https:// 开头";
    const std::string scheme = address.substr(0, scheme_end);
    if (scheme != "https" && scheme != "http") return "服务地址应以 https:// 开头";
    std::string rest = address.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    std::string host;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) return "服务地址中的主机名不完整";
        host = rest.substr(1, close - 1);
    } else {
        host = rest.substr(0, rest.find(':'));
    }
    if (host.empty()) return "服务地址中没有主机名";
    if (host.find_first_of(" \t\"<>\\") != std::string::npos) return "服务地址中的主机名含有不允许的字符";
    if (scheme == "https") return {};
    std::string lower;
    for (const char ch : host) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // A 127. prefix counts as loopback only when the rest is digits and dots, so 127.example is
    // refused.
    const bool loopback = lower == "localhost" || lower == "::1" ||
                          (lower.rfind("127.", 0) == 0 && lower.find_first_not_of("0123456789.") == std::string::npos);
    if (!loopback) return "只有本机（localhost、127.0.0.1）上的服务可以用 http://，其他地址请用 https://，以免密钥在网络上明文传送";
    return {};
}

}  // namespace settings
