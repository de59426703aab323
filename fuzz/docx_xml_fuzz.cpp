// A main document part and a styles part as XML text. The input holds both, split at the first NUL byte.
#include "document_check.h"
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
    check_document(platform::parse_docx_xml(std::move(document), std::move(styles)));
    return 0;
}
