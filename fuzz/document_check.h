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
    for (const bool at_semicolon : {false, true}) {
        for (const auto& s : analysis::checkable_sentences(*result, at_semicolon)) {
            FUZZ_CHECK(s.origin.paragraph < result->paragraphs.size());
            const std::string& text = result->paragraphs[s.origin.paragraph].text;
            if (!analysis::is_valid_utf8(text)) continue;  // stray bytes do not survive a round trip
            const std::u32string chars = analysis::to_u32(text);
            FUZZ_CHECK(s.origin.begin <= s.origin.end && s.origin.end <= chars.size());
            FUZZ_CHECK(analysis::to_utf8(chars.substr(s.origin.begin, s.origin.end - s.origin.begin)) + "。" == s.text);
        }
    }
}
