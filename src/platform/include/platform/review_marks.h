#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One finding to mark in a reviewed copy of a document: a stretch of one paragraph's text to be replaced as
// a tracked change (or only commented on), with a comment. Positions count characters (code points) of the
// paragraph's plain text as the document reader gives it, tabs and line breaks one character each.
struct ReviewMark {
    std::size_t paragraph = 0;  // index among the document's paragraphs, in reading order
    std::size_t begin = 0;      // first character of the stretch
    std::size_t end = 0;        // just past it; begin < end unless the mark is for the whole paragraph
    std::string expected;       // the stretch's characters as they were read; a paragraph that no longer has
                                // them there gets the comment on the whole paragraph instead
    std::optional<std::string> replacement;  // what the stretch becomes; nothing: a comment only
    std::vector<std::string> comment;        // the comment's paragraphs
    std::string unplaced_note;               // one more paragraph when the comment goes on the whole paragraph
    bool whole_paragraph = false;            // the stretch could not be told: comment on the paragraph
    std::optional<std::size_t> sentence;     // where the mark's sentence begins in the paragraph: marks of one
                                             // sentence may become one change, however far apart
};

// Who made the marks, and when (ISO 8601, e.g. "2026-12-15T19:45:00Z").
struct ReviewAuthor {
    std::string name;
    std::string initials;
    std::string date;
};

// What became of the marks in the copy.
struct ReviewCounts {
    std::size_t changes = 0;        // marks made tracked changes (marks close together share one change, one comment)
    std::size_t comments_only = 0;  // stretches commented on without a change (no correction known)
    std::size_t on_paragraph = 0;   // marks listed in their paragraph's comment: the stretch could not be marked, or
                                    // the paragraph already had as many changes as a copy makes in one
    std::size_t not_found = 0;      // marks for paragraphs the document no longer has
    // For each mark given, in order: whether the copy made it (part of) a tracked change with its replacement.
    // Every other mark is only listed in a comment, if at all: the document reads the same with it accepted.
    std::vector<bool> changed;
    // The copy as written: its size in bytes and content_digest of its bytes (-1 and empty until written).
    std::int64_t written_size = -1;
    std::string written_digest;
};

// A short fingerprint of a file's bytes (64-bit FNV-1a, in hex): two files with the same size and digest are
// taken for the same.
std::string content_digest(std::string_view bytes);

}  // namespace platform
