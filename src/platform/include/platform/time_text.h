#pragma once

#include <ctime>
#include <string>

namespace platform {

enum class Clock { local, utc };

// The moment `t` as strftime writes it with `format`, on the local clock or in UTC.
std::string time_text(std::time_t t, const char* format, Clock clock = Clock::local);

}  // namespace platform
