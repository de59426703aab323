#include "analysis/correction_client.h"

#include "platform/gbk.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace analysis {

using nlohmann::json;

namespace {

using platform::fail;
using platform::Failure;
using platform::Status;

Failure service_error(std::int64_t code, const std::string& msg)
{
    switch (code) {
    case 110:
    case 111: return fail(Status::token_invalid, msg);
    case 18: return fail(Status::qps_limit);
    case 17: return fail(Status::daily_quota);
    case 19: return fail(Status::total_quota);
    case 4: return fail(Status::cluster_limit);
    case 6: return fail(Status::no_permission);
    case 282004: return fail(Status::bad_request, msg);
    default: return fail(Status::service_error, msg, code);
    }
}

std::string string_or_empty(const json& j, const char* key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

platform::Result<CorrectionReply> parse_ecnet_reply(const std::string& json_utf8, long http_status,
                                                    const std::string& sent_text)
{
    const json j = json::parse(json_utf8, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (http_status != 200) return fail(Status::http_status, {}, http_status);
        return fail(Status::reply_unparsable);
    }
    if (const auto code = j.find("error_code"); code != j.end()) {
        const std::int64_t n = code->is_number_integer() ? code->get<std::int64_t>() : -1;
        // Some answers carry error_code 0 next to a normal result; only a non-zero code is an error.
        if (n != 0) return service_error(n, string_or_empty(j, "error_msg"));
    }
    if (http_status != 200) return fail(Status::http_status, {}, http_status);

    CorrectionReply reply;
    if (const auto id = j.find("log_id"); id != j.end() && id->is_number_integer())
        reply.log_id = id->get<std::int64_t>();
    reply.text = j.contains("text") && j["text"].is_string() ? j["text"].get<std::string>() : sent_text;
    const auto item = j.find("item");
    if (item == j.end() || !item->is_object()) return fail(Status::reply_without_result);
    const auto frags = item->find("vec_fragment");
    if (frags == item->end() || !frags->is_array()) return fail(Status::reply_without_result);
    for (const auto& f : *frags) {
        if (!f.is_object()) return fail(Status::reply_fragment_malformed);
        const auto b = f.find("begin_pos");
        const auto e = f.find("end_pos");
        if (b == f.end() || e == f.end() || !b->is_number_integer() || !e->is_number_integer())
            return fail(Status::reply_position_invalid);
        ErrorFragment frag;
        frag.begin_pos = b->get<std::int64_t>();
        frag.end_pos = e->get<std::int64_t>();
        frag.ori_frag = string_or_empty(f, "ori_frag");
        frag.correct_frag = string_or_empty(f, "correct_frag");
        reply.item.vec_fragment.push_back(std::move(frag));
    }
    reply.item.correct_query = string_or_empty(*item, "correct_query");
    if (const auto s = item->find("score"); s != item->end() && s->is_number()) reply.item.score = s->get<double>();
    return reply;
}

EcnetClient::EcnetClient(std::string api_key, std::string secret_key, std::string base,
                         std::unique_ptr<platform::HttpTransport> transport)
    : api_key_(std::move(api_key)), secret_key_(std::move(secret_key)), base_(std::move(base)),
      transport_(std::move(transport))
{
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
}

platform::Outcome EcnetClient::ensure_token()
{
    if (!token_.empty()) return {};
    // Refused keys stay refused: the service is not asked again with them.
    if (refused_) return fail(Status::keys_refused);
    ++token_requests_;
    const std::string url =
        base_ + "/oauth/2.0/token?grant_type=client_credentials&client_id=" + platform::url_encode(api_key_) +
        "&client_secret=" + platform::url_encode(secret_key_);
    const auto r = transport_->post(url, "", "application/x-www-form-urlencoded");
    if (!r) return r.failure();
    const json j = json::parse(r->body, nullptr, false);
    if (j.is_object()) {
        const std::string token = string_or_empty(j, "access_token");
        if (!token.empty() && r->status == 200) {
            token_ = token;
            return {};
        }
        const std::string error = string_or_empty(j, "error");
        if (error == "invalid_client" || error == "unauthorized_client") {
            refused_ = true;
            return fail(Status::keys_refused);
        }
        if (!error.empty()) return fail(Status::auth_failed, string_or_empty(j, "error_description"));
    }
    if (r->status == 200) return fail(Status::token_unparsable);
    return fail(Status::token_http_status, {}, r->status);
}

EcnetResult EcnetClient::ecnet(const std::string& sentence)
{
    if (const auto token = ensure_token(); !token) return {token.failure(), false};

    const platform::GbkText body = platform::gbk_encode(json{{"text", sentence}}.dump());
    const bool substituted = body.substituted > 0;
    const std::string url = base_ + "/rpc/2.0/nlp/v1/ecnet?access_token=" + platform::url_encode(token_);
    const auto r = transport_->post(url, body.bytes, "application/json");
    if (!r) return {r.failure(), substituted};
    const auto decoded = platform::gbk_decode(r->body);
    if (!decoded) {
        if (r->status == 200) return {fail(Status::reply_not_gbk), substituted};
        return {fail(Status::http_status, {}, r->status), substituted};
    }
    EcnetResult out{parse_ecnet_reply(*decoded, r->status, sentence), substituted};
    // A token the service no longer accepts is dropped, so the next sentence asks for a fresh one.
    if (out.reply.status() == Status::token_invalid || out.reply.status() == Status::no_permission) token_.clear();
    return out;
}

namespace {

SentenceCheck to_check(EcnetResult result)
{
    SentenceCheck check;
    check.substituted_chars = result.substituted_chars;
    if (!result.reply) {
        check.failure = result.reply.failure();
        return check;
    }
    check.failure = std::move(result.partly_failed);
    if (!result.reply->item.vec_fragment.empty()) check.finding = std::move(*result.reply);
    return check;
}

}  // namespace

SentenceCheck check_sentence(CorrectionClient& client, const std::string& sentence)
{
    return to_check(client.ecnet(sentence));
}

SentenceCheck check_sentence(CorrectionClient& client, const Sentence& sentence, const Document& document)
{
    const std::size_t index = sentence.origin.paragraph;
    if (index >= document.paragraphs.size()) return check_sentence(client, sentence.text);
    return to_check(client.ecnet_in_paragraph(sentence.text, document.paragraphs[index].text, sentence.origin));
}

std::unique_ptr<CorrectionClient> make_ecnet_client(const std::string& /*app_id*/, const std::string& api_key,
                                                    const std::string& secret_key, const std::string& base)
{
    // The service identifies the application by its key pair; the application ID is not sent.
    return std::make_unique<EcnetClient>(api_key, secret_key, base, platform::make_curl_transport());
}

std::string dump_reply(const CorrectionReply& reply)
{
    std::ostringstream out;
    out << "{\n  log_id: " << reply.log_id << "\n  text: " << reply.text << "\n  item: {\n    vec_fragment: [\n";
    for (const auto& f : reply.item.vec_fragment) {
        out << "      {ori_frag: " << f.ori_frag << ", correct_frag: " << f.correct_frag
            << ", begin_pos: " << f.begin_pos << ", end_pos: " << f.end_pos << "}\n";
    }
    out << "    ]\n    score: " << reply.item.score << "\n    correct_query: " << reply.item.correct_query
        << "\n  }\n}";
    return out.str();
}

}  // namespace analysis
