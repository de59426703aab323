#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace fakes {

// How the fake answers one sentence.
struct Answer {
    enum class Kind {
        reply,           // a normal reply with the fragments below
        http_500,        // HTTP 500 with an HTML body
        error_code,      // HTTP 200 with {"error_code": code, "error_msg": msg}
        malformed_json,  // HTTP 200 with a body that is not JSON
        invalid_gbk,     // HTTP 200 with bytes that do not decode as GBK
        slow,            // a normal reply after `delay`
        no_item,         // HTTP 200 with a JSON object lacking "item"
    };
    struct Fragment {
        int begin_pos;
        int end_pos;
        std::string ori_frag;
        std::string correct_frag;
    };
    Kind kind = Kind::reply;
    std::vector<Fragment> fragments;
    std::string correct_query;  // empty: the sentence itself
    int code = 0;
    std::string msg;
    std::chrono::milliseconds delay{0};
};

// One request the fake received.
struct Received {
    std::string path;
    std::string text;      // the "text" of the body, decoded from GBK (ecnet only)
    std::string raw_body;  // bytes as sent
    std::string charset;   // the charset query parameter, if any
    std::string token;     // access_token (ecnet) or client_id:client_secret (token endpoint)
    std::chrono::steady_clock::time_point at;
};

// The text-correction service on 127.0.0.1 with a random port, for tests. Starts in the constructor.
class FakeEcnet {
public:
    FakeEcnet(std::string api_key = "good-api-key", std::string secret_key = "good-secret-key");
    ~FakeEcnet();

    // http://127.0.0.1:PORT
    std::string base() const;
    // The answer for an exact sentence; sentences without one get a reply without fragments.
    void script(const std::string& sentence, Answer answer);
    // Answers for the next requests of an exact sentence, one per request in order, before its standing one.
    void script_next(const std::string& sentence, std::vector<Answer> answers);
    // The answer for every sentence without a scripted one.
    void default_answer(Answer answer);
    // Stops answering: later requests find the port closed.
    void stop();

    std::vector<Received> requests() const;
    std::vector<Received> ecnet_requests() const;
    int token_requests() const;
    // The token the fake hands out.
    static constexpr const char* token = "fake-access-token-24.abcdef";
    // Like the service, the fake refuses a text longer than this many bytes of GBK (as invalid parameters).
    static constexpr std::size_t max_text_bytes = 511;

private:
    void record(Received r);
    Answer answer_for(const std::string& sentence);

    std::string api_key_;
    std::string secret_key_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> scripts_;
    std::map<std::string, std::deque<Answer>> next_;
    Answer default_;
    std::vector<Received> received_;
};

// GBK helpers for building replies.
std::string to_gbk(const std::string& utf8);
std::string from_gbk(const std::string& gbk);

}  // namespace fakes
