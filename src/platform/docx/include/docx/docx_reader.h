#pragma once

#include "docx/zip_reader.h"
#include "platform/document.h"
#include "platform/status.h"

#include <string>
#include <string_view>

namespace platform {

// Opens a .docx file and lists its paragraphs. Fails with the reason the package cannot be read.
Result<Document> open_docx(const std::string& path);
// The bytes of the package at path, failing as open_docx would (file_not_found, file_unreadable, not_zip for
// an empty file, file_too_large): a document is read once, and its text and a reviewed copy made
// from the same bytes.
Result<std::string> read_package_file(const std::string& path);
// Same, from the bytes of a whole package.
Result<Document> open_docx_bytes(std::string_view bytes);
// Paragraphs of a main document part and its styles part given as XML text (styles may be empty).
Result<Document> parse_docx_xml(std::string document_xml, std::string styles_xml);

// Finds the main document part of a package through its relationships: no_main_part when there is none.
Result<std::string> find_main_part(const ZipReader& zip);
// Finds the styles part that belongs to a main part; empty when there is none.
std::string find_styles_part(const ZipReader& zip, const std::string& main_part);

}  // namespace platform
