#pragma once

#include "platform/atomic_file.h"

#include <string>
#include <vector>

namespace platform {

// One run of text; red runs get the font colour FF0000 and nothing else.
struct ReportRun {
    std::string text;
    bool red = false;
};

// One paragraph to append: a first-level heading or a paragraph in the default style.
struct ReportParagraph {
    bool heading = false;
    std::vector<ReportRun> runs;
};

// The bytes of a new, blank report package: a default paragraph style, "heading 1", an empty body with a section.
std::string blank_report_package();

// Appends the paragraphs at the end of the body of the report at path, creating a blank report when there is
// none. Parts other than the main document part (and the styles part, when it must gain "heading 1") are
// carried over unchanged. The file is replaced atomically; an existing file that is not a readable document is
// never overwritten. Returns the reason (Chinese) on failure, empty on success.
std::string append_to_report(const std::string& path, const std::vector<ReportParagraph>& paragraphs,
                             FileOps& ops = real_file_ops());

}  // namespace platform
