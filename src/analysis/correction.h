#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace analysis {

// One stretch of a sentence the service judged wrong. Offsets count bytes of the GBK form of the reply's text.
struct ErrorFragment {
    std::int64_t begin_pos = 0;  // first byte of the wrong stretch
    std::int64_t end_pos = 0;    // just past its last byte
    std::string ori_frag;        // the wrong stretch as the service quotes it (UTF-8)
    std::string correct_frag;    // its correction (UTF-8)
};

// The result part of a reply.
struct CorrectionItem {
    std::vector<ErrorFragment> vec_fragment;  // in the service's order; empty when nothing is wrong
    double score = 0;                         // delivered by the service, not used
    std::string correct_query;                // the whole sentence corrected (UTF-8)
};

// The service's answer for one sentence.
struct CorrectionReply {
    std::int64_t log_id = 0;
    std::string text;              // the sentence as the service checked it (UTF-8)
    bool has_item = false;         // false when the reply carried no item / vec_fragment
    CorrectionItem item;
};

// Why a request yielded no usable reply.
enum class FailureKind {
    none,
    keys_refused,   // the token endpoint refused the API key / secret key
    auth,           // the token is invalid or expired, or another authentication failure
    quota,          // QPS or daily limit reached
    service,        // the service answered with another error code
    bad_reply,      // the reply was not valid JSON / GBK, or lacked the expected keys
    network,        // connection failed, timed out, or an HTTP error without a service error
    encoding,       // the sentence could not be sent
};

// Outcome of one `ecnet` call: a reply, or a failure with a reason fit to show the user.
struct EcnetResult {
    std::optional<CorrectionReply> reply;
    FailureKind failure = FailureKind::none;
    std::string reason;              // Chinese text or the service's own error message; never holds secrets
    bool substituted_chars = false;  // the sentence had characters GBK cannot carry; they were replaced

    explicit operator bool() const { return reply.has_value(); }
};

// The text-correction service as the analyser uses it.
class CorrectionClient {
public:
    virtual ~CorrectionClient() = default;
    // Checks one sentence (UTF-8). Never throws.
    virtual EcnetResult ecnet(const std::string& sentence) = 0;
};

// The service's public address; tests and the command line point the client elsewhere.
inline constexpr const char* default_service_base = "https://aip.baidubce.com";

// The real client: HTTPS to base, token fetched once and reused.
std::unique_ptr<CorrectionClient> make_ecnet_client(const std::string& app_id, const std::string& api_key,
                                                    const std::string& secret_key,
                                                    const std::string& base = default_service_base);

}  // namespace analysis
