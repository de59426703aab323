#pragma once

#include "analysis/correction.h"
#include "analysis/text.h"
#include "platform/atomic_file.h"
#include "platform/docx_reader.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace analysis {

// Builds the correction client from app_id, api_key and secret_key.
using ClientFactory = std::function<std::unique_ptr<CorrectionClient>(
    const std::string& app_id, const std::string& api_key, const std::string& secret_key)>;

// The client against the public service.
ClientFactory default_client_factory();

// Outcome of one report save.
struct SaveResult {
    bool ok = true;
    std::string reason;     // why the report could not be written (Chinese)
    std::size_t saved = 0;  // findings written by this call (held-back ones included)
    explicit operator bool() const { return ok; }
};

// The analyser one detection run works with: the opened document, its checkable paragraphs and the client.
class TextAIAnalyse {
public:
    struct Created;

    // Opens doc_path and keeps its checkable paragraphs; fails when the document cannot be opened.
    static Created create(const std::string& doc_path, const std::string& app_id, const std::string& api_key,
                          const std::string& secret_key, const ClientFactory& make_client = default_client_factory());

    // Texts of the paragraphs whose style is not Title, Heading 1 or Quote, in document order.
    TextList filter_style() const;
    // Each string trimmed of white space; only those longer than `length` characters kept.
    static TextList filter_short_text(const TextList& list1, std::size_t length);
    static TextList filter_short_text(TextList&& list1, std::size_t length);
    // Sentences cut at the Chinese full stop.
    static TextList split_text(const TextList& list1);
    // Sentences cut at the Chinese full stop and the Chinese semicolon.
    static TextList split_text2(const TextList& list1);

    // Asks the service about one sentence: the reply when it holds at least one error fragment, else nothing.
    std::optional<CorrectionReply> ai_analyse(const std::string& text1);

    // Appends one finding to the report under ./分析结果; findings that could not be saved earlier go first.
    SaveResult save_analyse(const CorrectionReply& result);
    // Tries once more to write findings held back by failed saves.
    SaveResult flush_pending();
    // Findings not yet written to the report.
    std::size_t pending_count() const { return pending_.size(); }
    // Findings written to the report by this analyser.
    std::size_t saved_count() const { return saved_; }
    // The folder reports go into; relative to the working directory unless changed.
    void set_report_folder(std::string folder) { report_folder_ = std::move(folder); }
    const std::string& report_folder() const { return report_folder_; }
    // The file operations report saves go through (tests make them fail).
    void set_file_ops(platform::FileOps& ops) { file_ops_ = &ops; }
    // The report file this document's findings go to.
    std::string report_path() const;

    // Requests that produced no usable reply, the last reason, and whether the keys were refused.
    std::size_t failure_count() const { return failure_count_; }
    const std::string& last_failure() const { return last_failure_; }
    bool keys_refused() const { return keys_refused_; }
    // Sentences that had characters the service's encoding cannot carry (they were replaced).
    std::size_t substituted_count() const { return substituted_count_; }

    std::unique_ptr<CorrectionClient> client;
    std::unique_ptr<platform::DocxDocument> document;
    std::string doc_path;
    TextList text_list2;

private:
    TextAIAnalyse() = default;

    std::vector<CorrectionReply> pending_;
    platform::FileOps* file_ops_ = &platform::real_file_ops();
    std::size_t saved_ = 0;
    std::string report_folder_ = "./分析结果";
    std::size_t failure_count_ = 0;
    std::string last_failure_;
    bool keys_refused_ = false;
    std::size_t substituted_count_ = 0;
};

struct TextAIAnalyse::Created {
    std::unique_ptr<TextAIAnalyse> analyser;  // set on success
    platform::PackageError error = platform::PackageError::none;

    explicit operator bool() const { return analyser != nullptr; }
    std::string message() const { return platform::describe(error); }
};

// The file name part of a path: what follows the last slash or backslash, without a drive prefix.
std::string input_file_name(const std::string& doc_path);

}  // namespace analysis
