// Whole .docx packages from bytes: any input either opens or fails with a named reason.
#include "analysis/text.h"
#include "fuzz_check.h"
#include "platform/docx_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto result = platform::open_docx_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (result) {
        FUZZ_CHECK(result.error == platform::PackageError::none);
        for (const auto& p : result.document->paragraphs()) {
            // pugixml hands out the document's own bytes; they reach the splitter, which copes with any.
            (void)analysis::char_count(p.text);
        }
    } else {
        FUZZ_CHECK(result.error != platform::PackageError::none);
        FUZZ_CHECK(!result.message().empty());
    }
    return 0;
}
