// The built-in checker on any paragraphs, and the word-file readers on any bytes. Every reply's fragments lie in
// its text, in order and apart, and its correct_query is its text with their corrections; dropping known words
// keeps that so; every pair read has a wrong form of at least two characters of UTF-8.
#include "analysis/engines.h"
#include "analysis/extraction.h"
#include "analysis/local_checker.h"
#include "fuzz_check.h"
#include "platform/gbk.h"
#include "platform/utf8.h"
#include "settings/word_lists.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void check_reply(const analysis::CorrectionReply& reply, const std::string& sentence)
{
    FUZZ_CHECK(reply.text.starts_with(sentence));
    const auto gbk_size = static_cast<std::int64_t>(platform::gbk_encode(reply.text).bytes.size());
    std::int64_t previous_end = 0;
    for (const auto& f : reply.item.vec_fragment) {
        FUZZ_CHECK(f.begin_pos >= previous_end);
        FUZZ_CHECK(f.begin_pos < f.end_pos);
        FUZZ_CHECK(f.end_pos <= gbk_size);
        previous_end = f.end_pos;
    }
    FUZZ_CHECK(analysis::apply_corrections(reply.text, reply.item.vec_fragment) == reply.item.correct_query);
}

const std::shared_ptr<const analysis::CheckerDictionary>& dictionary()
{
    static const auto built = analysis::make_checker_dictionary(analysis::builtin_checker_words());
    return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Paragraphs are separated by NUL bytes, which a document's text never holds.
    platform::Document document;
    std::vector<std::string> known;
    for (std::string_view rest = input;;) {
        const auto cut = rest.find('\0');
        const std::string_view text = rest.substr(0, cut);
        document.paragraphs.push_back({"", std::string(text), platform::ParagraphPlace::body});
        if (text.size() >= 6) known.emplace_back(text.substr(text.size() / 2, 6));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    analysis::LocalChecker checker(dictionary());
    const analysis::KnownWords known_words(known);
    for (const bool at_semicolon : {false, true}) {
        for (const auto& s : analysis::checkable_sentences(document, at_semicolon)) {
            analysis::CorrectionReply reply =
                checker.check(s.text, document.paragraphs[s.origin.paragraph].text, s.origin);
            check_reply(reply, s.text);
            check_reply(checker.check(s.text), s.text);
            const std::size_t before = reply.item.vec_fragment.size();
            known_words.drop_known(reply);
            FUZZ_CHECK(reply.item.vec_fragment.size() <= before);
            check_reply(reply, s.text);
        }
    }

    for (const std::size_t fields : {std::size_t{2}, std::size_t{4}}) {
        const settings::WordPairList pairs = settings::parse_word_pairs(input, fields);
        for (const auto& p : pairs.pairs) {
            FUZZ_CHECK(platform::is_valid_utf8(p.wrong) && platform::is_valid_utf8(p.right));
            FUZZ_CHECK(analysis::longer_than(p.wrong, 1));
            FUZZ_CHECK(p.wrong != p.right && !p.right.empty());
            FUZZ_CHECK(p.more.size() == fields - 2);
        }
    }
    for (const auto& w : settings::parse_word_list(input).words) FUZZ_CHECK(platform::is_valid_utf8(w.word));
    return 0;
}
