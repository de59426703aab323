// Stand-in for fcitx5-utils' stringutils.h, which has no Windows build: the three helpers libime's language
// model files use.
#ifndef CWX_LIBIME_SHIM_STRINGUTILS_H
#define CWX_LIBIME_SHIM_STRINGUTILS_H

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace fcitx::stringutils {

// The pieces of str between any of the characters of delim, empty pieces left out.
inline std::vector<std::string> split(std::string_view str, std::string_view delim)
{
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at < str.size()) {
        const auto end = std::min(str.find_first_of(delim, at), str.size());
        if (end > at) pieces.emplace_back(str.substr(at, end - at));
        at = end + 1;
    }
    return pieces;
}

// The items of a range, as text, with delim between them.
template <class Range, class Delim>
std::string join(Range&& range, Delim&& delim)
{
    std::string joined;
    bool first = true;
    for (const auto& item : range) {
        if (!first) joined += delim;
        joined += item;
        first = false;
    }
    return joined;
}

namespace details {
inline void append_path(std::string& path, std::string_view piece, bool first)
{
    if (!first) {
        while (!piece.empty() && piece.front() == '/') piece.remove_prefix(1);
        if (!path.empty() && path.back() != '/') path += '/';
    }
    while (piece.size() > 1 && piece.back() == '/') piece.remove_suffix(1);
    path += piece;
}
}  // namespace details

// Folders and a file name joined by single slashes.
template <class First, class... Rest>
std::string joinPath(const First& first, const Rest&... rest)
{
    std::string path;
    details::append_path(path, std::string_view(first), true);
    (details::append_path(path, std::string_view(rest), false), ...);
    return path;
}

}  // namespace fcitx::stringutils

#endif
