/*
 * Names temporary files and recognises them for clean-up. name_fingerprint turns a target name
 * into 16 hex digits. is_temporary_file_for accepts both the fingerprint form and the plain
 * dot-name form; each must end in six letters or digits.
 */
#include "platform/atomic_file.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

std::string name_fingerprint(std::string_view target_name)
{
    // FNV-1a: stable across runs and versions, which the clean-up of a killed run's files relies on.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : target_name) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

bool is_temporary_file_for(std::string_view file_name, std::string_view target_name)
{
    auto has_form = [&](const std::string& prefix) {
        // Six is the length of mkstemp's XXXXXX, so a match is the prefix plus exactly six letters
        // or digits.
        if (file_name.size() != prefix.size() + 6 || file_name.substr(0, prefix.size()) != prefix) return false;
        for (const char c : file_name.substr(prefix.size()))
            if (!std::isalnum(static_cast<unsigned char>(c))) return false;
        return true;
    };
    return has_form(".cwx-" + name_fingerprint(target_name) + ".tmp-") ||
           has_form("." + std::string(target_name) + ".tmp-");
}

}  // namespace platform
