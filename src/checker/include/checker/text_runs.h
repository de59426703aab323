#pragma once

// Stretches of a text whose characters are all of one kind: the finders judge Han characters run by run.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace checker {

// The longest stretches [begin, end) of text whose every character in_run accepts, at least `least` long, in order.
template <class InRun>
std::vector<std::pair<std::size_t, std::size_t>> runs_of(std::u32string_view text, InRun&& in_run, std::size_t least)
{
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < text.size();) {
        if (!in_run(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && in_run(text[end])) ++end;
        if (end - i >= least) runs.emplace_back(i, end);
        i = end;
    }
    return runs;
}

}  // namespace checker
