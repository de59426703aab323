// Whole .docx packages: any input either opens or fails with a named reason. Two shapes of input:
//  - 'P' then NUL-separated fields: the package relationships, the main part's relationships, the main part,
//    the styles part, then the name and content of one more part. They are zipped here, so the mutations
//    reach relationship lookup, part-name resolution and the XML instead of dying in the zip layer.
//  - anything else: the bytes of a package as a file would hold them.
#include "analysis/text.h"
#include "document_check.h"
#include "docx/docx_reader.h"
#include "fixtures/docx_builder.h"
#include "fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!input.empty() && input[0] == 'P') {
        const auto f = nul_fields(input.substr(1), 6);
        std::vector<fixtures::Part> parts = {{"_rels/.rels", f[0]},
                                             {"word/_rels/document.xml.rels", f[1]},
                                             {"word/document.xml", f[2]},
                                             {"word/styles.xml", f[3]}};
        // The extra part may not clash with the others or be a name the zip layer refuses.
        if (!f[4].empty() && f[4].size() < 200) {
            bool clash = false;
            for (const auto& p : parts) clash = clash || p.name == f[4];
            if (!clash) parts.push_back({f[4], f[5]});
        }
        std::string zip;
        try {
            zip = fixtures::make_zip(parts);
        } catch (const std::exception&) {
            return 0;  // a part name the zip writer refuses: nothing to read
        }
        check_document(platform::open_docx_bytes(zip));
        return 0;
    }
    check_document(platform::open_docx_bytes(input));
    return 0;
}
