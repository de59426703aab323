// A reviewed copy of any document with marks spread over its paragraphs: either the document is refused as
// unreadable or damaged (a document the reader takes may still be refused when a part the copy must rewrite,
// such as the relationships, is damaged), or the copy reads back with the same paragraphs, "reject all" gives
// the document's own "reject all" text, and every mark is accounted for. The input is a whole package.
#include "docx/docx_reader.h"
#include "docx/docx_review.h"
#include "docx/zip_reader.h"
#include "fixtures/tracked_changes.h"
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

// "Reject all" of a package, read the program's usual way.
platform::Result<platform::Document> rejected(std::string_view package)
{
    auto zip = platform::ZipReader::open_bytes(package);
    if (!zip) return zip.failure();
    auto main = platform::find_main_part(*zip);
    if (!main) return main.failure();
    auto xml = zip->read(*main);
    if (!xml) return xml.failure();
    return platform::parse_docx_xml(fixtures::rejected_xml(*xml), "");
}

std::vector<std::size_t> characters(const std::string& utf8)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(utf8.size());
    return starts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto original = platform::open_docx_bytes(input);
    std::uint32_t seed = 2166136261u;
    for (const std::uint8_t b : std::string_view(input.substr(0, 64))) seed = (seed ^ b) * 16777619u;

    std::vector<platform::ReviewMark> marks;
    if (original) {
        for (std::size_t i = 0; i < original->paragraphs.size() && marks.size() < 64; ++i) {
            const std::string& text = original->paragraphs[i].text;
            const auto at = characters(text);
            const std::size_t n = at.size() - 1;
            if (n == 0 || (seed + i) % 3 != 0) continue;
            platform::ReviewMark m;
            m.paragraph = i;
            m.begin = (seed >> 3) % n;
            m.end = m.begin + 1 + (seed >> 7) % (n - m.begin);
            m.expected = text.substr(at[m.begin], at[m.end] - at[m.begin]);
            if ((seed + i) % 2 == 0) m.replacement = (seed & 1) ? "改正" : "";
            if ((seed + i) % 5 == 0) m.expected += "x";  // the paragraph no longer matches
            m.comment = {"错误", "整句"};
            m.unplaced_note = "段落";
            marks.push_back(m);
        }
        platform::ReviewMark missing;
        missing.paragraph = original->paragraphs.size() + 3;
        missing.begin = 0;
        missing.end = 1;
        marks.push_back(missing);
    }

    platform::ReviewCounts counts;
    const auto copy = platform::reviewed_package(input, marks, {"澄文匣", "澄", "2026-12-15T00:00:00Z"}, counts);
    if (!copy) {
        using platform::Status;
        const Status s = copy.status();
        FUZZ_CHECK(!original || s == Status::not_zip || s == Status::encrypted || s == Status::malformed_xml ||
                   s == Status::part_too_large || s == Status::too_deep || s == Status::review_not_built ||
                   s == Status::review_package_damaged);
        return 0;
    }
    // The copy does not read the styles part; a document refused only for that has no marks to check.
    if (!original) return 0;
    FUZZ_CHECK(counts.changes + counts.comments_only + counts.on_paragraph + counts.not_found == marks.size());
    const auto reread = platform::open_docx_bytes(*copy);
    FUZZ_CHECK(reread);
    FUZZ_CHECK(reread->paragraphs.size() == original->paragraphs.size());
    const auto before = rejected(input);
    const auto after = rejected(*copy);
    FUZZ_CHECK(before && after);
    FUZZ_CHECK(texts(*before) == texts(*after));
    return 0;
}
