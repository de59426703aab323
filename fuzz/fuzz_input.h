#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Cuts an input into `count` fields at NUL bytes; the last field takes the rest, missing ones are empty.
inline std::vector<std::string> nul_fields(std::string_view rest, std::size_t count)
{
    std::vector<std::string> out;
    while (out.size() + 1 < count) {
        const auto cut = rest.find('\0');
        if (cut == std::string_view::npos) break;
        out.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    out.emplace_back(rest);
    out.resize(count);
    return out;
}
