#pragma once

#include "platform/atomic_file.h"
#include "platform/document.h"
#include "platform/review_marks.h"
#include "platform/status.h"

#include <chrono>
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
// mark) gets its comment on the whole paragraph: one comment per paragraph for all such marks, listing each.
// A comments relationship to a part the package lacks is dropped. Fails as reading the document would, and
// with review_package_damaged when the relationships or content types needed for the comments cannot be
// read, rather than make a copy a word processor would refuse.
Result<std::string> reviewed_package(std::string_view document, const std::vector<ReviewMark>& marks,
                                     const ReviewAuthor& author, ReviewCounts& counts);

// How long a save waits for another run writing the same copy.
inline constexpr std::chrono::milliseconds review_lock_wait{30000};

// Writes a reviewed copy's package to copy_path atomically, under a lock file beside it that runs writing the
// same copy share: temporary files a killed save of this copy left are removed first; an existing copy that
// is read-only is left alone (review_read_only, detail: copy_path), a folder in its place refused
// (review_is_folder); a copy that is a symbolic link is followed and its target replaced. review_locked when
// another run holds the lock longer than lock_wait.
Outcome save_reviewed_copy(const std::string& copy_path, std::string_view package, FileOps& ops = real_file_ops(),
                           std::chrono::milliseconds lock_wait = review_lock_wait);

// Makes the reviewed copy of the document given as bytes and saves it to copy_path (save_reviewed_copy).
Result<ReviewCounts> write_reviewed_copy_of(std::string_view document, const std::string& copy_path,
                                            const std::vector<ReviewMark>& marks, const ReviewAuthor& author,
                                            FileOps& ops = real_file_ops());

// Reads the document at document_path, makes its reviewed copy and saves it to copy_path (save_reviewed_copy).
Result<ReviewCounts> write_reviewed_copy(const std::string& document_path, const std::string& copy_path,
                                         const std::vector<ReviewMark>& marks, const ReviewAuthor& author,
                                         FileOps& ops = real_file_ops());

}  // namespace platform

namespace platform {

// A reviewed copy as the user left it, read two ways: with author's tracked changes taken (what "accept" of
// them gives, which is how the document reads), and with them undone (what "reject" gives); changes by anyone
// else read as the document shows them in both. How many changes and comments by author it still holds.
struct CopyViews {
    Document accepted;
    Document rejected;
    std::size_t changes = 0;
    std::size_t comments = 0;
};

Result<CopyViews> read_copy_views(std::string_view package, std::string_view author);

}  // namespace platform
