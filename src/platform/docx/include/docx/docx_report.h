#pragma once

#include "platform/atomic_file.h"
#include "platform/report_content.h"
#include "platform/status.h"

#include <chrono>
#include <string>
#include <vector>

namespace platform {

// The bytes of a new, blank report package: a default paragraph style, "heading 1", an empty body with a section.
std::string blank_report_package();

// How long a save waits for another writer of the same report before the finding is held back.
inline constexpr std::chrono::milliseconds report_lock_wait{30000};

// Appends the paragraphs at the end of the body of the report at path, creating a blank report when there is
// none. Parts other than the main document part (and the styles part, when it must gain "heading 1") are
// carried over unchanged. The file is replaced atomically, keeping its permissions; an existing file that is
// not a readable document, or may not be written, is never overwritten. A report that is a symbolic link is
// followed: its target is replaced in the target's own folder. Writers of one report take turns through the
// lock file ".<name>.lock" beside it, waiting at most lock_wait.
Outcome append_to_report(const std::string& path, const std::vector<ReportParagraph>& paragraphs,
                         FileOps& ops = real_file_ops(), std::chrono::milliseconds lock_wait = report_lock_wait);

}  // namespace platform
