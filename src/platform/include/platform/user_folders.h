#pragma once

// The per-user folders of the program, by the XDG rules: settings and word lists under $XDG_CONFIG_HOME, data
// (the results store) under $XDG_DATA_HOME. A variable that is unset or not an absolute path is ignored, and
// the home folder ($HOME, else the password database) gives ~/.config and ~/.local/share. On Windows: settings
// and word lists under %APPDATA%\chengwenxia, the results store under %LOCALAPPDATA%\chengwenxia (the variable
// when it holds an absolute path, else the system's known folder).

#include <filesystem>
#include <optional>

namespace platform {

enum class UserFolder {
    config,  // $XDG_CONFIG_HOME/chengwenxia, ~/.config/chengwenxia
    data,    // $XDG_DATA_HOME/chengwenxia, ~/.local/share/chengwenxia
};

// The folder (not made here); nothing when neither the variable nor a home folder names one.
std::optional<std::filesystem::path> user_folder(UserFolder which);

}  // namespace platform
