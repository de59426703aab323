// Appending to a report that already exists, whatever that file holds: either the finding is added at the end
// and the report still opens with everything it had, or the file is left exactly as it was. The input is the
// old report: 'P' then NUL-separated parts (package relationships, main part relationships, main part, styles
// part) zipped here, or else the raw bytes of the file.
#include "docx/docx_reader.h"
#include "docx/docx_report.h"
#include "fixtures/docx_builder.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::filesystem::path& report_path()
{
    static const std::filesystem::path path = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("cwx-report-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / "report.docx";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string old;
    if (!input.empty() && input[0] == 'P') {
        const auto f = nul_fields(input.substr(1), 4);
        try {
            old = fixtures::make_zip({{"_rels/.rels", f[0]},
                                      {"word/_rels/document.xml.rels", f[1]},
                                      {"word/document.xml", f[2]},
                                      {"word/styles.xml", f[3]}});
        } catch (const std::exception&) {
            return 0;
        }
    } else {
        old.assign(input);
    }
    const auto& path = report_path();
    fixtures::write_file(path, old);
    const auto before = platform::open_docx(path.string());

    const std::vector<platform::ReportParagraph> entry = {
        {true, {{"错误写法", false}}}, {false, {{"前面", false}, {"错字", true}, {"后面。", false}}}};
    const platform::Outcome appended = platform::append_to_report(path.string(), entry);
    const std::string now = fixtures::read_file(path);
    if (!appended) {
        FUZZ_CHECK(now == old);  // a failed append never touches the old report
        return 0;
    }
    // The old file was a readable document (else it must have been refused); the new one is too, and ends
    // with the entry after everything the old one had.
    FUZZ_CHECK(before);
    const auto after = platform::open_docx(path.string());
    FUZZ_CHECK(after);
    const auto& ps = after->paragraphs;
    const auto& old_ps = before->paragraphs;
    FUZZ_CHECK(ps.size() == old_ps.size() + 2);
    for (std::size_t i = 0; i < old_ps.size(); ++i) FUZZ_CHECK(ps[i].text == old_ps[i].text);
    FUZZ_CHECK(ps[ps.size() - 2].text == "错误写法");
    FUZZ_CHECK(ps.back().text == "前面错字后面。");
    return 0;
}
