#pragma once

#include "analysis/correction.h"
#include "platform/http.h"

#include <memory>
#include <string>

namespace analysis {

// The text-correction client over any transport: fetches the access token on first use and keeps it.
class EcnetClient final : public CorrectionClient {
public:
    EcnetClient(std::string api_key, std::string secret_key, std::string base,
                std::unique_ptr<platform::HttpTransport> transport);

    EcnetResult ecnet(const std::string& sentence) override;

    // Token requests made so far (for diagnostics and tests).
    int token_requests() const { return token_requests_; }

private:
    platform::Outcome ensure_token();

    std::string api_key_;
    std::string secret_key_;
    std::string base_;
    std::unique_ptr<platform::HttpTransport> transport_;
    std::string token_;
    bool refused_ = false;
    int token_requests_ = 0;
};

// Reads one correction reply from its UTF-8 JSON text: the reply, or why it is unusable (a reply without
// an item and its vec_fragment is a failed request, whatever its HTTP status said).
platform::Result<CorrectionReply> parse_ecnet_reply(const std::string& json_utf8, long http_status,
                                                    const std::string& sent_text);

// A readable multi-line dump of a reply, for the trace on standard output.
std::string dump_reply(const CorrectionReply& reply);

}  // namespace analysis
