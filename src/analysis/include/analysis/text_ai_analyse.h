#pragma once

#include "analysis/correction.h"
#include "analysis/extraction.h"
#include "analysis/report.h"
#include "analysis/text.h"
#include "platform/document.h"
#include "platform/status.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

namespace analysis {

// Builds the correction client from app_id, api_key and secret_key.
using ClientFactory = std::function<std::unique_ptr<CorrectionClient>(
    const std::string& app_id, const std::string& api_key, const std::string& secret_key)>;

// The client against the public service.
ClientFactory default_client_factory();

// The analyser one detection run works with: the opened document, its checkable paragraphs, the client and
// the report. The work itself is done by the free functions of extraction.h, correction.h and report.h.
class TextAIAnalyse {
public:
    // Opens doc_path and keeps its checkable paragraphs; fails when the document cannot be opened.
    static platform::Result<std::unique_ptr<TextAIAnalyse>>
    create(const std::string& doc_path, const std::string& app_id, const std::string& api_key,
           const std::string& secret_key, const ClientFactory& make_client = default_client_factory());

    // Texts of the paragraphs whose style is not Title, Heading 1 or Quote, in document order.
    TextList filter_style() const { return analysis::filter_style(document); }
    // Each string trimmed of white space; only those longer than `length` characters kept.
    static TextList filter_short_text(const TextList& list1, std::size_t length)
    {
        return analysis::filter_short_text(list1, length);
    }
    // Sentences cut at the Chinese full stop.
    static TextList split_text(const TextList& list1) { return analysis::split_text(list1); }
    // Sentences cut at the Chinese full stop and the Chinese semicolon.
    static TextList split_text2(const TextList& list1) { return analysis::split_text2(list1); }
    // The same sentences, each with where it stands in the document.
    std::vector<Sentence> sentences(bool at_semicolon) const { return checkable_sentences(document, at_semicolon); }

    // Asks the service about one sentence: the reply when it holds at least one error fragment, else nothing.
    std::optional<CorrectionReply> ai_analyse(const std::string& text1);
    // Appends one finding to the report.
    platform::Outcome save_analyse(const CorrectionReply& result);

    // Reports go to this folder from now on (default ./分析结果).
    void set_report_folder(const std::string& folder);
    // The report file this document's findings go to.
    const std::string& report_path() const { return report_path_; }

    std::unique_ptr<CorrectionClient> client;
    platform::Document document;
    std::string doc_path;
    TextList text_list2;
    // Where findings go: the report file named after doc_path, unless replaced.
    std::unique_ptr<Report> report;

private:
    TextAIAnalyse() = default;

    std::string report_path_;
};

// The sentences a check of the document would send, one a line: a line break inside a sentence is written as
// \n, a carriage return as \r, a backslash as \\. Fails as opening the document fails.
platform::Result<std::string> sentence_listing(const std::filesystem::path& document, bool at_semicolon);

}  // namespace analysis
