/*
 * Builds the analyser for one document, sends its sentences to the correction client, appends
 * findings to the report, and writes out the sentence split of a document for inspection. create
 * opens the document, keeps the paragraphs that pass the style and length filters in text_list2,
 * and points the report at the default folder. sentence_listing reuses create with a factory that
 * returns no client, so it needs no keys.
 */
#include "analysis/text_ai_analyse.h"

#include "docx/docx_reader.h"
#include "platform/file_system.h"

#include <string_view>

namespace analysis {

ClientFactory default_client_factory()
{
    return [](const std::string& app_id, const std::string& api_key, const std::string& secret_key) {
        return make_ecnet_client(app_id, api_key, secret_key);
    };
}

platform::Result<std::unique_ptr<TextAIAnalyse>>
TextAIAnalyse::create(const std::string& doc_path, const std::string& app_id, const std::string& api_key,
                      const std::string& secret_key, const ClientFactory& make_client)
{
    std::unique_ptr<TextAIAnalyse> a(new TextAIAnalyse());
    // A factory may return null, as sentence_listing's does; ai_analyse then answers nothing and
    // sends no request.
    a->client = make_client(app_id, api_key, secret_key);
    auto opened = platform::open_docx(doc_path);
    if (!opened) return opened.failure();
    a->document = std::move(*opened);
    a->doc_path = doc_path;
    // filter_style's result is a temporary, so the rvalue overload runs and trims each paragraph
    // in place, keeping only those longer than paragraph_min_length characters.
    a->text_list2 = filter_short_text(a->filter_style(), paragraph_min_length);
    a->set_report_folder(default_report_folder);
    return a;
}

std::optional<CorrectionReply> TextAIAnalyse::ai_analyse(const std::string& text1)
{
    if (!client) return std::nullopt;
    return check_sentence(*client, text1).finding;
}

platform::Outcome TextAIAnalyse::save_analyse(const CorrectionReply& result)
{
    return report->append({result});
}

void TextAIAnalyse::set_report_folder(const std::string& folder)
{
    // The report path is derived from doc_path, so create has to set doc_path before it calls
    // this.
    report_path_ = report_path_for(doc_path, folder);
    report = report_file(report_path_);
}

namespace {

// One sentence and its line end, with the line breaks and backslashes in it written out.
void append_line(std::string& out, std::string_view s)
{
    // A plain byte loop: a set search would look each byte up in the set with a library call.
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Only a backslash, LF or CR is escaped; the bytes between them are copied one stretch at
        // a time, so a, LF, b becomes a, backslash, n, b.
        if (c != '\\' && c != '\n' && c != '\r') continue;
        out.append(s.data() + run, i - run);
        out += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : "\\r";
        run = i + 1;
    }
    out.append(s.data() + run, s.size() - run);
    out += '\n';
}

}  // namespace

platform::Result<std::string> sentence_listing(const std::filesystem::path& document, bool at_semicolon)
{
    // Empty keys and a factory that returns null: listing sentences never contacts the service.
    auto created = TextAIAnalyse::create(platform::utf8_from_path(document), "", "", "", [](auto&&...) { return nullptr; });
    if (!created) return created.failure();
    const auto& a = **created;
    const auto sentences = at_semicolon ? a.split_text2(a.text_list2) : a.split_text(a.text_list2);
    std::size_t size = 0;
    for (const auto& s : sentences) size += s.size() + 1;
    std::string out;
    // The raw size plus a sixteenth leaves room for escapes without reallocating in ordinary text.
    out.reserve(size + size / 16);
    for (const auto& s : sentences) append_line(out, s);
    return out;
}

}  // namespace analysis
