#pragma once

// Which of the built-in checker's rules that are off by default run, and whether its language model judges.

namespace checker {

struct LocalCheckerOptions {
    bool suggestions = false;       // the rules that are right more often than not (check --suggestions)
    bool official_profile = false;  // the official-document rules of GB/T 9704—2012 (check --profile official)
    bool language_model = true;     // judge slips by the language model when it is installed
};

}  // namespace checker
