#include "analysis/text_ai_analyse.h"

#include <cctype>

namespace analysis {

namespace {

bool is_excluded_style(const std::string& name)
{
    if (name == "Title" || name == "Quote") return true;
    // Word stores the built-in heading as "heading 1"; some producers capitalise it.
    static constexpr std::string_view heading = "heading 1";
    if (name.size() != heading.size()) return false;
    for (std::size_t i = 0; i < heading.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != heading[i]) return false;
    return true;
}

}  // namespace

ClientFactory default_client_factory()
{
    return [](const std::string& app_id, const std::string& api_key, const std::string& secret_key) {
        return make_ecnet_client(app_id, api_key, secret_key);
    };
}

TextAIAnalyse::Created TextAIAnalyse::create(const std::string& doc_path, const std::string& app_id,
                                             const std::string& api_key, const std::string& secret_key,
                                             const ClientFactory& make_client)
{
    Created created;
    std::unique_ptr<TextAIAnalyse> a(new TextAIAnalyse());
    a->client = make_client(app_id, api_key, secret_key);
    auto opened = platform::open_docx(doc_path);
    if (!opened) {
        created.error = opened.error;
        return created;
    }
    a->document = std::move(opened.document);
    a->doc_path = doc_path;
    a->text_list2 = filter_short_text(a->filter_style(), 12);
    created.analyser = std::move(a);
    return created;
}

TextList TextAIAnalyse::filter_style() const
{
    TextList out;
    if (!document) return out;
    for (const auto& p : document->paragraphs())
        if (!is_excluded_style(p.style_name)) out.push_back(p.text);
    return out;
}

std::optional<CorrectionReply> TextAIAnalyse::ai_analyse(const std::string& text1)
{
    if (!client) return std::nullopt;
    EcnetResult result = client->ecnet(text1);
    if (result.substituted_chars) ++substituted_count_;
    if (!result) {
        ++failure_count_;
        last_failure_ = result.reason;
        if (result.failure == FailureKind::keys_refused) keys_refused_ = true;
        return std::nullopt;
    }
    CorrectionReply& reply = *result.reply;
    if (!reply.has_item) {
        // An answer without a result is a failed request, whatever its HTTP status said.
        ++failure_count_;
        last_failure_ = result.reason.empty() ? "服务返回的结果中没有纠错信息" : result.reason;
        return std::nullopt;
    }
    if (reply.item.vec_fragment.empty()) return std::nullopt;
    return std::move(reply);
}

std::string input_file_name(const std::string& doc_path)
{
    std::string name = doc_path;
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // A bare drive-relative path such as "D:report.docx" keeps the drive out of the name.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) name = name.substr(2);
    return name;
}

std::string TextAIAnalyse::report_path() const
{
    return report_folder_ + "/" + first_chars(input_file_name(doc_path), 6) + ".docx";
}

}  // namespace analysis
