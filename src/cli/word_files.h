#pragma once

#include "analysis/local_checker.h"
#include "settings/word_lists.h"

#include <ostream>
#include <string>
#include <vector>

namespace cli {

// One of the user's word files as the command line found it.
struct WordFileState {
    std::string path;  // empty when there is no default place (neither XDG_CONFIG_HOME nor HOME is set)
    bool named = false;  // given on the command line rather than looked for in the default place
    bool exists = false;
    platform::Failure failure;  // why it could not be read at all
    std::vector<settings::WordLineProblem> problems;
    std::size_t entries = 0;

    // A file that was asked for by name but cannot be used at all.
    bool named_but_unusable() const { return named && (!exists || !failure.ok()); }
};

// The user's own wrong→right pairs and known words, from the files named (empty: the default places).
struct UserWords {
    WordFileState typos_file;
    WordFileState known_words_file;
    std::vector<analysis::WordPair> typos;
    std::vector<std::string> known_words;
};

UserWords load_user_words(const std::string& typos_path, const std::string& known_words_path);

// On err, one line per thing that went wrong: "path: why" for a file that cannot be read (or, when named,
// is missing), "path:line: why" for a line not used.
void print_problems(const WordFileState& file, std::ostream& err);

}  // namespace cli
