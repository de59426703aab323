#pragma once

#include <memory>
#include <string>

namespace platform {

// What came back from one request. `error` is set, in Chinese, only when no HTTP answer arrived at all.
struct HttpResponse {
    long status = 0;
    std::string body;
    std::string error;
    bool timed_out = false;

    bool transport_ok() const { return error.empty(); }
};

// A minimal HTTP client: one POST at a time.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Sends body to url. Never throws; the URL's query never appears in the error.
    virtual HttpResponse post(const std::string& url, const std::string& body, const std::string& content_type) = 0;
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

// The URL without its query and fragment, safe to show.
std::string strip_query(const std::string& url);

}  // namespace platform
