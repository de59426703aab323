#pragma once

#include <string>
#include <vector>

namespace platform {

// One run of text of a report; red runs get the font colour FF0000 and nothing else.
struct ReportRun {
    std::string text;
    bool red = false;
};

// One paragraph to append to a report: a first-level heading or a paragraph in the default style.
struct ReportParagraph {
    bool heading = false;
    std::vector<ReportRun> runs;
};

}  // namespace platform
