#pragma once

#include <cstddef>
#include <optional>
#include <string>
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
};

// Who made the marks, and when (ISO 8601, e.g. "2026-12-15T19:45:00Z").
struct ReviewAuthor {
    std::string name;
    std::string initials;
    std::string date;
};

// What became of the marks in the copy.
struct ReviewCounts {
    std::size_t changes = 0;        // tracked changes made (each with its comment)
    std::size_t comments_only = 0;  // stretches commented on without a change (no correction known)
    std::size_t on_paragraph = 0;   // comments put on a whole paragraph because the stretch could not be marked
    std::size_t not_found = 0;      // marks for paragraphs the document no longer has
};

}  // namespace platform
