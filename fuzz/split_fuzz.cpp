// Sentence splitting on any bytes: every sentence ends with the full stop, holds no other cut mark, is
// longer than ten characters and has no white space at either end.
#include "analysis/text.h"
#include "analysis/text_ai_analyse.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view full_stop = "\u3002";
constexpr std::string_view semicolon = "\uFF1B";

void check(const analysis::TextList& sentences, bool at_semicolon, bool valid_input)
{
    for (const auto& s : sentences) {
        FUZZ_CHECK(analysis::longer_than(s, 10));
        FUZZ_CHECK(s.size() >= full_stop.size() &&
                   s.compare(s.size() - full_stop.size(), full_stop.size(), full_stop) == 0);
        FUZZ_CHECK(s.find(full_stop) == s.size() - full_stop.size());
        if (at_semicolon) FUZZ_CHECK(s.find(semicolon) == std::string::npos);
        FUZZ_CHECK(analysis::trim(s) == s);
        if (valid_input) FUZZ_CHECK(analysis::is_valid_utf8(s));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Paragraphs are separated by NUL bytes, which a document's text never holds.
    analysis::TextList paragraphs;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (;;) {
        const auto cut = rest.find('\0');
        paragraphs.emplace_back(rest.substr(0, cut));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    bool valid = true;
    for (const auto& p : paragraphs) valid = valid && analysis::is_valid_utf8(p);

    check(analysis::TextAIAnalyse::split_text(paragraphs), false, valid);
    check(analysis::TextAIAnalyse::split_text2(paragraphs), true, valid);
    const auto kept = analysis::TextAIAnalyse::filter_short_text(paragraphs, 5);
    for (const auto& s : kept) {
        FUZZ_CHECK(analysis::longer_than(s, 5));
        FUZZ_CHECK(analysis::trim(s) == s);
    }
    // Code points survive a round trip through UTF-32 when the text was valid to begin with.
    if (valid)
        for (const auto& p : paragraphs) FUZZ_CHECK(analysis::to_utf8(analysis::to_u32(p)) == p);
    return 0;
}
