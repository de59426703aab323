// Where the Windows programs find the judge's model: it travels with them, data\libime\zh_CN.lm in the program's
// own folder, where the zip and the installer put it (and the build, beside each program it makes);
// CHENGWENXIA_LM_MODEL may name another.
#include "checker/language_judge.h"

#include <windows.h>

namespace checker {

std::shared_ptr<const LanguageModelFile> installed_model(std::string* why)
{
    if (const wchar_t* named = ::_wgetenv(L"CHENGWENXIA_LM_MODEL"); named && *named)
        return load_model(std::filesystem::path(named), why);
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (n == 0) {
            if (why) *why = "the program's own folder cannot be found";
            return nullptr;
        }
        if (n < program.size()) {
            program.resize(n);
            break;
        }
        program.resize(program.size() * 2);
    }
    return load_model(std::filesystem::path(program).parent_path() / L"data" / L"libime" / L"zh_CN.lm", why);
}

}  // namespace checker
