#include "platform/user_folders.h"

#include <shlobj.h>
#include <windows.h>

namespace platform {

std::optional<std::filesystem::path> user_folder(UserFolder which)
{
    // Settings and word lists roam with the user (%APPDATA%); the results store stays on this machine
    // (%LOCALAPPDATA%).
    const KNOWNFOLDERID& id = which == UserFolder::config ? FOLDERID_RoamingAppData : FOLDERID_LocalAppData;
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
