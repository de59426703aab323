#pragma once

#include "platform/atomic_file.h"
#include "platform/review_marks.h"
#include "platform/status.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The package of a reviewed copy of the document given as bytes: each mark a tracked change (deletion of the
// stretch, insertion of its replacement) with a comment, or a comment only. Every part other than the main
// document part, the comments part, the relationships and the content types is carried over unchanged; the
// main part changes only by the inserted markup. Runs are split at a stretch's edges, each half keeping its
// formatting. A mark whose stretch cannot be marked safely (it crosses a field or an existing tracked change,
// a tab or a line break, or the paragraph no longer holds the expected characters; or it overlaps another
// mark) gets its comment on the whole paragraph. Fails as reading the document would.
Result<std::string> reviewed_package(std::string_view document, const std::vector<ReviewMark>& marks,
                                     const ReviewAuthor& author, ReviewCounts& counts);

// Makes the reviewed copy of the document given as bytes and writes it atomically to copy_path.
Result<ReviewCounts> write_reviewed_copy_of(std::string_view document, const std::string& copy_path,
                                            const std::vector<ReviewMark>& marks, const ReviewAuthor& author,
                                            FileOps& ops = real_file_ops());

// Reads the document at document_path, makes its reviewed copy and writes it atomically to copy_path.
Result<ReviewCounts> write_reviewed_copy(const std::string& document_path, const std::string& copy_path,
                                         const std::vector<ReviewMark>& marks, const ReviewAuthor& author,
                                         FileOps& ops = real_file_ops());

}  // namespace platform
