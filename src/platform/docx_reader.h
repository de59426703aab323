#pragma once

#include "platform/zip_reader.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One paragraph of a document: its style's display name (empty when neither it nor the document has one)
// and its plain text in UTF-8.
struct DocxParagraph {
    std::string style_name;
    std::string text;
};

// An opened WordprocessingML document, reduced to what a proofreading run needs.
class DocxDocument {
public:
    // Body paragraphs in document order, including those in tables and block-level content controls.
    const std::vector<DocxParagraph>& paragraphs() const { return paragraphs_; }
    // Name of the part the paragraphs came from (normally word/document.xml).
    const std::string& main_part() const { return main_part_; }

private:
    friend struct DocxLoader;
    std::vector<DocxParagraph> paragraphs_;
    std::string main_part_;
};

// Outcome of opening a document: the document, or the kind of failure.
struct DocxOpenResult {
    std::unique_ptr<DocxDocument> document;  // set on success
    PackageError error = PackageError::none;

    explicit operator bool() const { return document != nullptr; }
    // The failure in a Chinese sentence.
    std::string message() const { return describe(error); }
};

// Opens a .docx file and lists its paragraphs.
DocxOpenResult open_docx(const std::string& path);
// Same, from the bytes of a whole package.
DocxOpenResult open_docx_bytes(std::string_view bytes);
// Paragraphs of a main document part and its styles part given as XML text (styles may be empty).
DocxOpenResult parse_docx_xml(std::string document_xml, std::string styles_xml);

// Finds the main document part of a package through its relationships; empty when there is none.
std::string find_main_part(const ZipReader& zip, PackageError& error);
// Finds the styles part that belongs to a main part; empty when there is none.
std::string find_styles_part(const ZipReader& zip, const std::string& main_part);

}  // namespace platform
