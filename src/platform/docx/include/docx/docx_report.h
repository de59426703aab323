#pragma once

#include "platform/atomic_file.h"
#include "platform/report_content.h"
#include "platform/status.h"

#include <string>
#include <vector>

namespace platform {

// The bytes of a new, blank report package: a default paragraph style, "heading 1", an empty body with a section.
std::string blank_report_package();

// Appends the paragraphs at the end of the body of the report at path, creating a blank report when there is
// none. Parts other than the main document part (and the styles part, when it must gain "heading 1") are
// carried over unchanged. The file is replaced atomically; an existing file that is not a readable document is
// never overwritten.
Outcome append_to_report(const std::string& path, const std::vector<ReportParagraph>& paragraphs,
                         FileOps& ops = real_file_ops());

}  // namespace platform
