/*
 * Finds the per-user config or data folder: the XDG variable's folder, or else one under .config
 * or .local/share of the home folder.
 */
#include "platform/user_folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {

std::optional<std::filesystem::path> user_folder(UserFolder which)
{
    const bool config = which == UserFolder::config;
    // Only absolute paths count: an empty or relative XDG or HOME value falls through to the next
    // source, and nothing is returned when none is left.
    if (const char* xdg = std::getenv(config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "chengwenxia";
    std::filesystem::path home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        home = pw->pw_dir;
    } else {
        return std::nullopt;
    }
    return home / (config ? ".config" : ".local/share") / "chengwenxia";
}

}  // namespace platform
