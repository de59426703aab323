#pragma once

#include "analysis/correction.h"
#include "platform/report_content.h"
#include "platform/status.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace analysis {

// Where findings go.
class Report {
public:
    virtual ~Report() = default;
    // Appends one entry per finding, in order: all of them, or none and why. A report that is its own record
    // appends only the entries it does not hold yet.
    virtual platform::Outcome append(const std::vector<CorrectionReply>& findings) = 0;
    // Whether the report holds this finding's entry already, as far as it knows; a report appended to blindly
    // never does.
    virtual bool holds(const CorrectionReply& finding)
    {
        (void)finding;
        return false;
    }
    // Writes again whichever of these findings' entries a report that is its own record lost meanwhile
    // (removed or emptied by someone else): how many. A report appended to blindly has nothing to restore.
    virtual platform::Result<std::size_t> restore(const std::vector<CorrectionReply>& findings)
    {
        (void)findings;
        return std::size_t{0};
    }
};

// The folder reports go into, relative to the working directory.
inline constexpr const char* default_report_folder = "./分析结果";

// The report .docx at path, every finding appended; its folder (one level) is made when the first finding is
// written.
std::unique_ptr<Report> report_file(std::string path);

// The report .docx at path as its own record: a finding whose sentence it holds already with the same
// correction (the same text as its report shows them) is not written again, whoever wrote it and whenever; a
// new correction for a sentence it holds is an entry of its own. Its folder, with the folders above it,
// is made when the first finding is written.
std::unique_ptr<Report> report_record(std::filesystem::path path);

// The key a report knows a finding's entry by (platform's entry_key of its paragraphs).
std::string report_entry_key(const CorrectionReply& finding);

// The file name part of a path: what follows the last slash or backslash, without a drive prefix.
std::string input_file_name(const std::string& doc_path);

// The report a document's findings go to: folder/<first six characters of its file name>.docx.
std::string report_path_for(const std::string& doc_path, const std::string& folder = default_report_folder);

// The report of one document of its own: folder/<file name without its extension>_检测报告.docx.
std::string document_report_path_for(const std::string& doc_path, const std::string& folder = default_report_folder);

// What a document's own report says first: which document, when, by whom, and how much was found.
struct ReportHeading {
    std::string document;  // its file name
    std::string folder;    // the folder it is in
    std::string date;      // when it was checked
    std::string engine;    // who checked it
    std::size_t sentences = 0;  // sentences checked
    std::size_t total = 0;      // sentences the document has to check; more than checked when the check stopped
    std::size_t findings = 0;   // sentences with findings
    std::size_t stretches = 0;  // wrong stretches in them
    std::vector<std::pair<std::string, std::size_t>> kinds;  // stretches by where they came from
};

// The paragraphs of that heading, the first one a heading.
std::vector<platform::ReportParagraph> heading_paragraphs(const ReportHeading& heading);

// The folder a document's own report says in its heading its document is in; empty when the report cannot be
// read or has no heading.
std::string folder_in_heading(const std::string& report_path);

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
