#pragma once

#include <string>
#include <vector>

namespace platform {

// Where a paragraph stands: directly in the body, in a table cell, or in a block-level content control.
// The innermost of these containers counts (a table inside a content control: table_cell).
enum class ParagraphPlace { body, table_cell, content_control };

// One paragraph of a document: its style's display name (empty when neither it nor the document has one),
// its plain text in UTF-8 (a tab as '\t', a line break as '\n'), and where it stands.
struct DocumentParagraph {
    std::string style_name;
    std::string text;
    ParagraphPlace place = ParagraphPlace::body;
};

// An opened document, reduced to what a proofreading run needs.
struct Document {
    // Body paragraphs in document order, including those in tables and block-level content controls.
    std::vector<DocumentParagraph> paragraphs;
    // Name of the package part the paragraphs came from (normally word/document.xml).
    std::string main_part;
};

}  // namespace platform
