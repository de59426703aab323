#pragma once

// What every opened document promises: a failure has a reason; a document's sentences point at exactly the
// characters they were cut from.
#include "analysis/extraction.h"
#include "fuzz_check.h"
#include "platform/status.h"

inline void check_document(const platform::Result<platform::Document>& result)
{
    if (!result) {
        FUZZ_CHECK(result.status() != platform::Status::ok);
        FUZZ_CHECK(!result.message().empty());
        return;
    }
    const auto stands_where_it_says = [&](const analysis::Sentence& s) {
        FUZZ_CHECK(s.origin.paragraph < result->paragraphs.size());
        const std::string& text = result->paragraphs[s.origin.paragraph].text;
        if (!analysis::is_valid_utf8(text)) return;  // stray bytes do not survive a round trip
        const std::u32string chars = analysis::to_u32(text);
        FUZZ_CHECK(s.origin.begin <= s.origin.end && s.origin.end <= chars.size());
        FUZZ_CHECK(analysis::to_utf8(chars.substr(s.origin.begin, s.origin.end - s.origin.begin)) + "。" == s.text);
    };
    for (const bool at_semicolon : {false, true}) {
        const auto checkable = analysis::checkable_sentences(*result, at_semicolon);
        for (const auto& s : checkable) stands_where_it_says(s);
        // Everything a reader sees holds the service's sentences, marked, in order, and nothing else marked.
        const auto readable = analysis::readable_sentences(*result, at_semicolon);
        FUZZ_CHECK(readable.sent.size() == readable.sentences.size());
        std::size_t next = 0;
        for (std::size_t i = 0; i < readable.sentences.size(); ++i) {
            stands_where_it_says(readable.sentences[i]);
            if (!readable.sent[i]) continue;
            FUZZ_CHECK(next < checkable.size());
            FUZZ_CHECK(readable.sentences[i].text == checkable[next].text);
            FUZZ_CHECK(readable.sentences[i].origin == checkable[next].origin);
            ++next;
        }
        FUZZ_CHECK(next == checkable.size());
    }
}
