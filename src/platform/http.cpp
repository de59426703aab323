/*
 * An HTTP POST transport over libcurl and a percent-encoder for query values. A CurlTransport
 * keeps one easy handle for its lifetime and resets and sets all of its options again before each
 * request, so one transport serves one request at a time. Failures where no HTTP answer arrived
 * map to Status kinds through transport_failure, while any HTTP status, error codes included,
 * comes back as a response.
 */
#include "platform/http.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>

namespace platform {

namespace {

// Replies beyond this size are not from the service we talk to; stop reading rather than grow without bound.
constexpr std::size_t max_body = 16 * 1024 * 1024;

Failure transport_failure(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return fail(Status::network_timeout);
    case CURLE_COULDNT_CONNECT: return fail(Status::network_connect);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return fail(Status::network_resolve);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR: return fail(Status::network_tls);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return fail(Status::network_dropped);
    // Only on_data refusing a chunk produces this code here.
    case CURLE_WRITE_ERROR: return fail(Status::network_reply_too_large);
    // Codes without a kind of their own keep curl's own description.
    default: return fail(Status::network_other, curl_easy_strerror(code));
    }
}

class CurlTransport final : public HttpTransport {
public:
    explicit CurlTransport(HttpTimeouts timeouts) : timeouts_(timeouts)
    {
        static std::once_flag once;
        // curl_global_init is not thread-safe, so it runs once for all transports.
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        handle_ = curl_easy_init();
    }
    ~CurlTransport() override
    {
        if (handle_) curl_easy_cleanup(handle_);
    }

    Result<HttpResponse> post(const std::string& url, const std::string& body, const std::string& content_type) override
    {
        if (!handle_) return fail(Status::network_init);
        HttpResponse response;
        CURL* h = handle_;
        // The reset clears every option, which is why each one below is set on every call.
        curl_easy_reset(h);  // keeps the connection cache, so the connection is still reused
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        // An explicit size lets bodies containing zero bytes through whole.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeouts_.connect_ms);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeouts_.total_ms);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are not followed; a 3xx answer is returned with its own status.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlTransport::on_data);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
        curl_slist* headers = nullptr;
        const std::string ct = "Content-Type: " + content_type;
        headers = curl_slist_append(headers, ct.c_str());
        headers = curl_slist_append(headers, "Accept: application/json");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        const CURLcode code = curl_easy_perform(h);
        curl_slist_free_all(headers);
        if (code != CURLE_OK) return transport_failure(code);
        // The status stays 0 when no response code was received.
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
        return response;
    }

private:
    static size_t on_data(char* data, size_t size, size_t count, void* user)
    {
        auto* body = static_cast<std::string*>(user);
        const size_t n = size * count;
        // With the 16 MiB limit of 16777216 bytes, a body of 16777000 bytes and a 500-byte chunk
        // make 16777500, so the chunk is refused.
        if (body->size() + n > max_body) return 0;  // makes curl fail with CURLE_WRITE_ERROR
        body->append(data, n);
        return n;
    }

    HttpTimeouts timeouts_;
    CURL* handle_ = nullptr;
};

}  // namespace

std::unique_ptr<HttpTransport> make_curl_transport(HttpTimeouts timeouts)
{
    return std::make_unique<CurlTransport>(timeouts);
}

std::string url_encode(const std::string& value)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        // Everything but unreserved characters is encoded byte by byte: "a b/c" becomes
        // "a%20b%2Fc".
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace platform
