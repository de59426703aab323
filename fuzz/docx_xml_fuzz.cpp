// A main document part and a styles part as XML text. The input holds both, split at the first NUL byte.
// The main part is also read as it would arrive from the inflater, a few bytes at a time: the reading must not
// depend on where the arrived bytes end.
#include "fixtures/pull_dump.h"
#include "fuzz_check.h"
#include "docx/docx_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\0');
    std::string document = input.substr(0, cut);
    std::string styles = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    {
        platform::XmlPull whole(document);
        fixtures::PieceByPiece pieces(document, styles.empty() ? 1 : static_cast<unsigned char>(styles[0]) % 16 + 1);
        platform::XmlPull arriving(pieces);
        FUZZ_CHECK(fixtures::dump(whole) == fixtures::dump(arriving));
    }
    const auto result = platform::parse_docx_xml(std::move(document), std::move(styles));
    FUZZ_CHECK(static_cast<bool>(result) == (result.error == platform::PackageError::none));
    return 0;
}
