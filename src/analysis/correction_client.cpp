#include "analysis/correction_client.h"

#include "platform/gbk.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace analysis {

using nlohmann::json;

namespace {

EcnetResult fail(FailureKind kind, std::string reason)
{
    EcnetResult r;
    r.failure = kind;
    r.reason = std::move(reason);
    return r;
}

EcnetResult service_error(std::int64_t code, const std::string& msg)
{
    switch (code) {
    case 110:
    case 111: return fail(FailureKind::auth, "鉴权失败：访问令牌无效或已过期（" + msg + "）");
    case 18: return fail(FailureKind::quota, "请求过于频繁（QPS超限）");
    case 17: return fail(FailureKind::quota, "今日调用次数已用完（日配额超限）");
    case 19: return fail(FailureKind::quota, "调用总次数已用完");
    case 4: return fail(FailureKind::quota, "服务的调用总量已达上限");
    case 6: return fail(FailureKind::auth, "没有调用权限：请在控制台为应用开通文本纠错服务");
    case 282004: return fail(FailureKind::service, "请求参数有误（" + msg + "）");
    default: return fail(FailureKind::service, "服务返回错误（错误码" + std::to_string(code) + "）：" + msg);
    }
}

std::string string_or_empty(const json& j, const char* key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

EcnetResult parse_ecnet_reply(const std::string& json_utf8, long http_status, const std::string& sent_text)
{
    const json j = json::parse(json_utf8, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (http_status != 200) return fail(FailureKind::network, "服务器返回HTTP " + std::to_string(http_status));
        return fail(FailureKind::bad_reply, "服务返回的内容无法解析");
    }
    if (const auto code = j.find("error_code"); code != j.end()) {
        const std::int64_t n = code->is_number_integer() ? code->get<std::int64_t>() : -1;
        // Some answers carry error_code 0 next to a normal result; only a non-zero code is an error.
        if (n != 0) return service_error(n, string_or_empty(j, "error_msg"));
    }
    if (http_status != 200) return fail(FailureKind::network, "服务器返回HTTP " + std::to_string(http_status));

    EcnetResult result;
    CorrectionReply reply;
    if (const auto id = j.find("log_id"); id != j.end() && id->is_number_integer()) reply.log_id = id->get<std::int64_t>();
    reply.text = j.contains("text") && j["text"].is_string() ? j["text"].get<std::string>() : sent_text;
    const auto item = j.find("item");
    if (item != j.end() && item->is_object()) {
        const auto frags = item->find("vec_fragment");
        if (frags != item->end() && frags->is_array()) {
            reply.has_item = true;
            for (const auto& f : *frags) {
                if (!f.is_object()) return fail(FailureKind::bad_reply, "服务返回的纠错结果格式有误");
                const auto b = f.find("begin_pos");
                const auto e = f.find("end_pos");
                if (b == f.end() || e == f.end() || !b->is_number_integer() || !e->is_number_integer())
                    return fail(FailureKind::bad_reply, "服务返回的纠错位置无效");
                ErrorFragment frag;
                frag.begin_pos = b->get<std::int64_t>();
                frag.end_pos = e->get<std::int64_t>();
                frag.ori_frag = string_or_empty(f, "ori_frag");
                frag.correct_frag = string_or_empty(f, "correct_frag");
                reply.item.vec_fragment.push_back(std::move(frag));
            }
            reply.item.correct_query = string_or_empty(*item, "correct_query");
            if (const auto s = item->find("score"); s != item->end() && s->is_number()) reply.item.score = s->get<double>();
        }
    }
    if (!reply.has_item) {
        result.failure = FailureKind::bad_reply;
        result.reason = "服务返回的结果中没有纠错信息";
    }
    result.reply = std::move(reply);
    return result;
}

EcnetClient::EcnetClient(std::string api_key, std::string secret_key, std::string base,
                         std::unique_ptr<platform::HttpTransport> transport)
    : api_key_(std::move(api_key)), secret_key_(std::move(secret_key)), base_(std::move(base)),
      transport_(std::move(transport))
{
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
}

bool EcnetClient::ensure_token(EcnetResult& failure)
{
    if (!token_.empty()) return true;
    if (refused_) {
        failure = fail(FailureKind::keys_refused, refused_reason_);
        return false;
    }
    ++token_requests_;
    const std::string url = base_ + "/oauth/2.0/token?grant_type=client_credentials&client_id=" +
                            platform::url_encode(api_key_) + "&client_secret=" + platform::url_encode(secret_key_);
    const platform::HttpResponse r = transport_->post(url, "", "application/x-www-form-urlencoded");
    if (!r.transport_ok()) {
        failure = fail(FailureKind::network, r.error);
        return false;
    }
    const json j = json::parse(r.body, nullptr, false);
    if (j.is_object()) {
        const std::string token = string_or_empty(j, "access_token");
        if (!token.empty() && r.status == 200) {
            token_ = token;
            return true;
        }
        const std::string error = string_or_empty(j, "error");
        if (error == "invalid_client" || error == "unauthorized_client") {
            refused_ = true;
            refused_reason_ = "鉴权失败：API Key或Secret Key不正确";
            failure = fail(FailureKind::keys_refused, refused_reason_);
            return false;
        }
        if (!error.empty()) {
            failure = fail(FailureKind::auth, "鉴权失败：" + string_or_empty(j, "error_description"));
            return false;
        }
    }
    failure = fail(r.status == 200 ? FailureKind::bad_reply : FailureKind::network,
                   r.status == 200 ? "获取访问令牌失败：服务返回的内容无法解析"
                                   : "获取访问令牌失败：服务器返回HTTP " + std::to_string(r.status));
    return false;
}

EcnetResult EcnetClient::ecnet(const std::string& sentence)
{
    EcnetResult failure;
    if (!ensure_token(failure)) return failure;

    const platform::GbkText body = platform::gbk_encode(json{{"text", sentence}}.dump());
    const std::string url = base_ + "/rpc/2.0/nlp/v1/ecnet?access_token=" + platform::url_encode(token_);
    const platform::HttpResponse r = transport_->post(url, body.bytes, "application/json");
    if (!r.transport_ok()) {
        EcnetResult out = fail(FailureKind::network, r.error);
        out.substituted_chars = body.substituted > 0;
        return out;
    }
    EcnetResult out;
    if (auto decoded = platform::gbk_decode(r.body)) {
        out = parse_ecnet_reply(*decoded, r.status, sentence);
    } else {
        out = fail(r.status == 200 ? FailureKind::bad_reply : FailureKind::network,
                   r.status == 200 ? "服务返回的内容不是有效的GBK编码" : "服务器返回HTTP " + std::to_string(r.status));
    }
    // A token the service no longer accepts is dropped, so the next sentence asks for a fresh one.
    if (out.failure == FailureKind::auth) token_.clear();
    out.substituted_chars = body.substituted > 0;
    return out;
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
