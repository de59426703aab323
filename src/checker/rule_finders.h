#pragma once

// The built-in checker's rules for punctuation and for numbers: those of the national standards (GB/T 15834—2011
// for punctuation, GB/T 15835—2011 for numbers and, in the official-document profile, GB/T 9704—2012) and the
// marks typed wrong that no clause names (a doubled mark, a space between Chinese characters). Each finding names
// its rule (rules.h), whose clause the reviewed copy cites. Private to the checker.

#include "checker/chars.h"
#include "checker/issue.h"
#include "checker/options.h"
#include "platform/utf8.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace checker {

// The paragraph a finder reads, in code points, and where its findings go.
struct Paragraph {
    std::u32string_view c;
    std::vector<Issue>& out;

    std::size_t size() const { return c.size(); }
    // The character at i, 0 past either end.
    char32_t at(std::size_t i) const { return i < c.size() ? c[i] : 0; }
    char32_t before(std::size_t i) const { return i > 0 && i <= c.size() ? c[i - 1] : 0; }
    // The end of the run of characters from i on that satisfy the test.
    template <typename Test>
    std::size_t run_end(std::size_t i, Test&& test) const
    {
        while (i < c.size() && test(c[i])) ++i;
        return i;
    }
    // The first character that is not white space.
    std::size_t first_visible() const { return run_end(0, is_white); }
    // Whether the stretch [b, e) stands beside a Chinese character or a mark only Chinese uses (not the curly
    // quotation marks, which English shares).
    bool chinese_beside(std::size_t b, std::size_t e) const
    {
        const auto chinese = [](char32_t x) { return is_han(x) || one_of(U"，。、；：？！（）《》【】〔〕「」『』", x); };
        return chinese(before(b)) || chinese(at(e));
    }

    void fix(std::size_t b, std::size_t e, std::string replacement, std::string_view rule)
    {
        out.push_back({b, e, std::move(replacement), true, false, rule, {}});
    }
    void point_out(std::size_t b, std::size_t e, std::string_view rule)
    {
        out.push_back({b, e, platform::utf8_of(c.substr(b, e - b)), false, false, rule, {}});
    }
};

// Everything the punctuation rules the options allow find in a paragraph of Chinese text, in no particular order;
// findings may overlap those of other finders (the caller keeps the earlier).
void find_punctuation(Paragraph& p, const LocalCheckerOptions& options);

// The same for the rules for numbers.
void find_numbers(Paragraph& p, const LocalCheckerOptions& options);

}  // namespace checker
