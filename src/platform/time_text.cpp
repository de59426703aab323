#include "platform/time_text.h"

#include <vector>

namespace platform {

std::string time_text(std::time_t t, const char* format, Clock clock)
{
    std::tm tm{};
#ifdef _WIN32
    if (clock == Clock::utc) gmtime_s(&tm, &t);
    else localtime_s(&tm, &t);
#else
    if (clock == Clock::utc) gmtime_r(&t, &tm);
    else localtime_r(&t, &tm);
#endif
    // strftime gives 0 both for a text that does not fit and for an empty one: the room grows a few times,
    // then an empty text is taken as meant.
    for (std::size_t room = 64; room <= 4096; room *= 4) {
        std::vector<char> text(room);
        if (const std::size_t n = std::strftime(text.data(), text.size(), format, &tm); n > 0) return {text.data(), n};
    }
    return {};
}

}  // namespace platform
