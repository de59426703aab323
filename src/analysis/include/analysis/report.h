#pragma once

#include "analysis/correction.h"
#include "platform/report_content.h"
#include "platform/status.h"

#include <memory>
#include <string>
#include <vector>

namespace analysis {

// Where findings go.
class Report {
public:
    virtual ~Report() = default;
    // Appends one entry per finding, in order: all of them, or none and why.
    virtual platform::Outcome append(const std::vector<CorrectionReply>& findings) = 0;
};

// The folder reports go into, relative to the working directory.
inline constexpr const char* default_report_folder = "./分析结果";

// The report .docx at path; its folder (one level) is made when the first finding is written.
std::unique_ptr<Report> report_file(std::string path);

// The file name part of a path: what follows the last slash (a backslash or a colon is part of a name).
std::string input_file_name(const std::string& doc_path);

// The report a document's findings go to: folder/<first six characters of its file name>.docx.
std::string report_path_for(const std::string& doc_path, const std::string& folder = default_report_folder);

// A report's path made absolute against the working directory and normalised (as given when that fails): how
// the closing message names it and how the results store knows it. A program started from a desktop menu runs
// in a folder the user did not choose (normally the home folder).
std::string full_report_path(const std::string& path);

// The runs of the second paragraph of an entry: the sentence, its wrong stretches red. Offsets are bytes of
// the GBK form of the reply's text, clamped to it and moved off the middle of a two-byte character.
std::vector<platform::ReportRun> sentence_runs(const CorrectionReply& reply);

// The four paragraphs of one report entry.
std::vector<platform::ReportParagraph> entry_paragraphs(const CorrectionReply& reply);

}  // namespace analysis
