// A reviewed copy as a hostile user might leave it: the input is the body of its main part, any markup, with
// tracked changes by us and by others nested and overlapping as they like. Reading it back never touches a
// node it has removed; when it reads, the "accept" view is the document as the reader shows it, and a copy
// with none of our changes reads the same both ways. Learning from it then decides every change exactly once.
#include "analysis/learning.h"
#include "docx/docx_reader.h"
#include "docx/docx_review.h"
#include "fixtures/docx_builder.h"
#include "platform/store_records.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> texts(const platform::Document& doc)
{
    std::vector<std::string> out;
    for (const auto& p : doc.paragraphs) out.push_back(p.text);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::string package = fixtures::make_docx(body);
    const auto views = platform::read_copy_views(package, analysis::review_author);
    const auto shown = platform::open_docx_bytes(package);
    if (!views) {
        FUZZ_CHECK(!shown || views.status() == platform::Status::malformed_xml ||
                   views.status() == platform::Status::too_deep);
        return 0;
    }
    FUZZ_CHECK(shown);
    FUZZ_CHECK(texts(views->accepted) == texts(*shown));
    if (views->changes == 0) FUZZ_CHECK(texts(views->accepted) == texts(views->rejected));

    // Every paragraph's text marked as if the copy had changed it: each mark gets one outcome.
    // Every paragraph's first character taken for a change the copy made, its place recorded or not.
    platform::CopyRecord record;
    record.paragraphs = views->rejected.paragraphs.size() + (size & 1);
    for (std::size_t p = 0; p < views->rejected.paragraphs.size() && record.sentences.size() < 32; ++p) {
        const std::string& text = views->rejected.paragraphs[p].text;
        std::size_t first = 1;
        while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
        if (text.empty() || first > text.size()) continue;
        platform::CopySentence s;
        if (p % 3 != 2) s.paragraph = p;
        s.text = text;
        s.before = p % 2 ? "前文" : "";
        s.stretches.push_back({0, text.substr(0, first), "改", "x", "y", "service"});
        if (first + 3 < text.size()) s.stretches.push_back({first + 1, text.substr(first + 1, 1), "", "a", "b", "r"});
        record.sentences.push_back(std::move(s));
    }
    const analysis::Decided decided = analysis::decide(record, *views);
    std::size_t marks = 0;
    for (const auto& s : record.sentences) marks += s.stretches.size();
    FUZZ_CHECK(decided.outcomes.size() == marks);
    FUZZ_CHECK(decided.uncertain <= marks && decided.sentences_found <= record.sentences.size());
    return 0;
}
