#include "platform/user_folders.h"

#include <cstdlib>
#include <shlobj.h>
#include <windows.h>

namespace platform {

std::optional<std::filesystem::path> user_folder(UserFolder which)
{
    // Settings and word lists roam with the user (%APPDATA%); the results store stays on this machine
    // (%LOCALAPPDATA%). The variable, when it names a whole path, is taken as it is, so that a program started
    // with another one (a portable setup, a test) keeps to it; else the system's own folder.
    const bool config = which == UserFolder::config;
    if (const wchar_t* named = ::_wgetenv(config ? L"APPDATA" : L"LOCALAPPDATA"); named && *named) {
        const std::filesystem::path folder(named);
        if (folder.is_absolute()) return folder / L"chengwenxia";
    }
    const KNOWNFOLDERID& id = config ? FOLDERID_RoamingAppData : FOLDERID_LocalAppData;
    PWSTR found = nullptr;
    if (::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &found) != S_OK) {
        ::CoTaskMemFree(found);
        return std::nullopt;
    }
    std::filesystem::path folder(found);
    ::CoTaskMemFree(found);
    return folder / L"chengwenxia";
}

}  // namespace platform
