#pragma once

#include "platform/status.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

// The settings kept in info.pkl. Files written by this program never carry secret_key; older files may.
struct ConfigRecord {
    std::string app_id;
    std::string api_key;
    std::optional<std::string> secret_key;
    bool split_type = false;
};

// Largest settings file read.
inline constexpr std::size_t max_config_bytes = 1024 * 1024;
// A new settings file is readable by its owner only: it names the API key.
inline constexpr unsigned config_file_mode = 0600;

// The bytes of info.pkl for app_id, api_key and split_type (secret_key is never written).
std::string encode_config(const ConfigRecord& record);

// Reads info.pkl bytes. Only the opcodes the settings use are understood; anything else makes the file
// unreadable: file_too_large past max_config_bytes, otherwise one of the config_* statuses.
platform::Result<ConfigRecord> decode_config(std::string_view bytes);

// Reads the settings file at path: file_not_found when there is none, the reading failure when it cannot be
// read, else what decode_config makes of it. The secret, when the file does not carry one, is in the system
// credential store, which the caller asks.
platform::Result<ConfigRecord> load_config(const std::string& path);

// The settings file of the window: info.pkl in the working directory.
inline constexpr const char* config_file_name = "info.pkl";

}  // namespace settings
