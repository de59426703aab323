#include "analysis/text_ai_analyse.h"

#include "docx/docx_reader.h"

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
    a->client = make_client(app_id, api_key, secret_key);
    auto opened = platform::open_docx(doc_path);
    if (!opened) return opened.failure();
    a->document = std::move(*opened);
    a->doc_path = doc_path;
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
    report_path_ = report_path_for(doc_path, folder);
    report = report_file(report_path_);
}

}  // namespace analysis
