#pragma once

#include "platform/status.h"

#include <memory>
#include <string>

namespace platform {

// What came back from one request.
struct HttpResponse {
    long status = 0;
    std::string body;
};

// A minimal HTTP client: one POST at a time.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Sends body to url: the answer, whatever its status, or the network_* failure that kept it from arriving.
    // Never throws; the URL (which may carry a token) never appears in the failure.
    virtual Result<HttpResponse> post(const std::string& url, const std::string& body,
                                      const std::string& content_type) = 0;
};

// Time limits of the real transport.
struct HttpTimeouts {
    long connect_ms = 10'000;
    long total_ms = 30'000;
};

// libcurl with certificate verification; one connection handle reused for every request.
std::unique_ptr<HttpTransport> make_curl_transport(HttpTimeouts timeouts = {});

// Percent-encodes a query parameter value.
std::string url_encode(const std::string& value);

}  // namespace platform
