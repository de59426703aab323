#pragma once

// The word files a user keeps beside the settings: typos.txt (their own wrong→right pairs) and known-words.txt
// (terms never to flag). Both are plain UTF-8, one entry a line, '#' starting a comment line. The same line
// formats hold the built-in checker's lists, which the build reads with these functions.

#include "platform/status.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// Largest word file read: far past any list kept by hand, small enough that a wrong file is noticed.
inline constexpr std::size_t max_word_file_bytes = 10 * 1024 * 1024;

// One wrong→right pair, with the fields after the second when the format has more.
struct WordPairLine {
    std::string wrong;
    std::string right;
    std::vector<std::string> more;  // further fields (the built-in list's example sentences)
    std::size_t line = 0;           // 1-based
};

// One entry of a one-per-line list.
struct WordLine {
    std::string word;
    std::size_t line = 0;  // 1-based
};

// A line that was not used as it stands, and why; the rest of the file is still used.
struct WordLineProblem {
    std::size_t line = 0;  // 1-based
    platform::Failure failure;
};

struct WordPairList {
    std::vector<WordPairLine> pairs;  // in file order; a later line for the same wrong form has replaced the earlier
    std::vector<WordLineProblem> problems;
};

struct WordList {
    std::vector<WordLine> words;  // in file order, each once
    std::vector<WordLineProblem> problems;
};

// Reads pair lines of exactly `fields` tab-separated fields (typos.txt: 2). Fields are trimmed of spaces.
// Refused, each with a problem: lines that are not UTF-8, have another number of fields or an empty form, a wrong
// form of a single character (it would be flagged everywhere), or a wrong form equal to its right one. A line
// repeating an earlier one is used once and noted; a later line giving the same wrong form another right one
// replaces the earlier and is noted.
WordPairList parse_word_pairs(std::string_view text, std::size_t fields = 2);

// Reads a one-per-line list (known-words.txt). Entries are trimmed of spaces; empty lines and comments are
// skipped; lines that are not UTF-8 are refused and repeated entries noted, each with a problem.
WordList parse_word_list(std::string_view text);

// The folder the word files are looked for in: $XDG_CONFIG_HOME/chengwenxia, or ~/.config/chengwenxia when
// XDG_CONFIG_HOME is unset or not an absolute path; empty when neither it nor HOME is usable.
std::string word_file_folder();
// The default places of the two files in that folder (empty when the folder is).
std::string default_typos_path();
std::string default_known_words_path();

// A word file as read from disk.
struct WordFileText {
    bool exists = false;        // something is at the path
    platform::Failure failure;  // why it could not be read (ok when read, or when missing)
    std::string text;
};

// Reads a word file of at most max_word_file_bytes. A missing file is not a failure: it has nothing to merge.
WordFileText read_word_file(const std::string& path);

// One of the user's two word files as read for a check.
struct UserWordFile {
    std::string path;    // empty: none (none named, and no default place)
    bool named = false;  // named by the user rather than looked for in the default place
    bool exists = false;
    platform::Failure failure;              // why it could not be read at all
    std::vector<WordLineProblem> problems;  // the lines not used
    std::size_t entries = 0;

    // A file that was asked for by name but cannot be used at all.
    bool named_but_unusable() const { return named && (!exists || !failure.ok()); }
    // Something to tell the user of: the file cannot be read, or some of its lines are not used.
    bool has_problems() const { return !failure.ok() || !problems.empty(); }
};

// The user's own wrong→right pairs and known words, with how their files were found.
struct UserWords {
    UserWordFile typos_file;
    UserWordFile known_words_file;
    std::vector<WordPairLine> typos;
    std::vector<std::string> known_words;
};

// Reads the word files at these paths; an empty path is no file.
UserWords read_user_words(const std::string& typos_path, const std::string& known_words_path);
// The files named (empty: those in the default places).
UserWords find_user_words(const std::string& named_typos_path, const std::string& named_known_words_path);

}  // namespace settings
