/*
 * Runs an HTTP server on a free loopback port, on a background thread, that imitates a token
 * endpoint and a text-correction endpoint exchanging GBK-encoded JSON. The constructor registers
 * both handlers, binds, starts the listening thread and waits until the server runs, so base() can
 * be used as soon as construction returns. Each handler logs its request into received_ before
 * checking it. The correction handler then answers from answer_for, which prefers answers queued
 * by script_next, then the standing script, then the default. One mutex guards scripts, queues,
 * default and log, because handlers run on server threads while the test thread scripts and reads.
 */
#include "fakes/fake_ecnet.h"

#include "platform/gbk.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace fakes {

using nlohmann::json;

std::string to_gbk(const std::string& utf8)
{
    return platform::gbk_encode(utf8).bytes;
}

std::string from_gbk(const std::string& gbk)
{
    // Undecodable input becomes a fixed placeholder rather than an error, so the JSON parse that
    // follows fails and the sentence is treated as empty.
    return platform::gbk_decode(gbk).value_or("<invalid GBK>");
}

FakeEcnet::FakeEcnet(std::string api_key, std::string secret_key)
    : api_key_(std::move(api_key)), secret_key_(std::move(secret_key)), server_(std::make_unique<httplib::Server>())
{
    server_->Post("/oauth/2.0/token", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.get_param_value("client_id");
        const std::string secret = req.get_param_value("client_secret");
        // Logged before any check, so token_requests() also counts refused attempts; the token
        // field holds id:secret so a test can see which credentials were sent.
        record({req.path, "", req.body, "", id + ":" + secret, std::chrono::steady_clock::now()});
        // A wrong grant type and an unknown id get the same description; only a known id with a
        // wrong secret gets the second one, so tests can tell the two failures apart.
        if (req.get_param_value("grant_type") != "client_credentials" || id != api_key_) {
            res.status = 401;
            res.set_content(R"({"error":"invalid_client","error_description":"unknown client id"})",
                            "application/json");
            return;
        }
        if (secret != secret_key_) {
            res.status = 401;
            res.set_content(R"({"error":"invalid_client","error_description":"Client authentication failed"})",
                            "application/json");
            return;
        }
        // The token reply is sent as plain JSON without GBK conversion, unlike the correction
        // replies; all of its content is ASCII.
        res.set_content(json{{"access_token", token}, {"expires_in", 2592000}, {"scope", "brain_all_scope"}}.dump(),
                        "application/json");
    });

    server_->Post("/rpc/2.0/nlp/v1/ecnet", [this](const httplib::Request& req, httplib::Response& res) {
        // Charset and token come from the query string, not the body; text is filled in after the
        // body is parsed.
        Received r{req.path,
                   "",
                   req.body,
                   req.get_param_value("charset"),
                   req.get_param_value("access_token"),
                   std::chrono::steady_clock::now()};
        // Parsing with exceptions off turns a non-JSON body into a discarded value, so is_object()
        // is false and the sentence becomes empty instead of the handler throwing.
        const json body = json::parse(from_gbk(req.body), nullptr, false);
        const std::string sentence = body.is_object() && body.contains("text") ? body["text"].get<std::string>() : "";
        r.text = sentence;
        record(r);
        // The token is checked after recording, so rejected requests still appear in
        // ecnet_requests(); the error comes with HTTP 200.
        if (r.token != token) {
            res.set_content(to_gbk(R"({"error_code":110,"error_msg":"Access token invalid or no longer valid"})"),
                            "application/json");
            return;
        }
        // Length is counted in GBK bytes: 256 Chinese characters are 512 GBK bytes and are
        // refused, while 255 (510 bytes) pass.
        if (to_gbk(sentence).size() > max_text_bytes) {
            res.set_content(to_gbk(json{{"error_code", 282004}, {"error_msg", "invalid parameter(s)"}}.dump()),
                            "application/json");
            return;
        }
        // answer_for may pop a queued answer, so each request uses up at most one script_next
        // entry.
        const Answer a = answer_for(sentence);
        switch (a.kind) {
        case Answer::Kind::http_500:
            res.status = 500;
            res.set_content("<html>Internal Server Error</html>", "text/html");
            return;
        case Answer::Kind::error_code:
            res.set_content(to_gbk(json{{"error_code", a.code}, {"error_msg", a.msg}}.dump()), "application/json");
            return;
        case Answer::Kind::malformed_json: res.set_content("{\"log_id\": 1, \"item\": [", "application/json"); return;
        case Answer::Kind::invalid_gbk:
            res.set_content(std::string("{\"text\": \"\x81\x20\xFF\"}"), "application/json");
            return;
        case Answer::Kind::no_item:
            res.set_content(to_gbk(R"({"log_id": 7, "text": "x"})"), "application/json");
            return;
        // slow sleeps on the handler thread and then falls through to the same normal reply as
        // reply.
        case Answer::Kind::slow: std::this_thread::sleep_for(a.delay); break;
        case Answer::Kind::reply: break;
        }
        json frags = json::array();
        for (const auto& f : a.fragments)
            frags.push_back({{"ori_frag", f.ori_frag},
                             {"correct_frag", f.correct_frag},
                             {"begin_pos", f.begin_pos},
                             {"end_pos", f.end_pos}});
        // An empty correct_query is replaced by the sentence itself, so an Answer without
        // fragments yields a reply whose corrected text equals its input.
        const json reply = {{"log_id", 123456789},
                            {"text", sentence},
                            {"item",
                             {{"vec_fragment", frags},
                              {"score", 0.75},
                              {"correct_query", a.correct_query.empty() ? sentence : a.correct_query}}}};
        res.set_content(to_gbk(reply.dump()), "application/json");
    });

    // bind_to_any_port picks a free port and returns it, so several fakes can run at once; a
    // non-positive result means binding failed.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake service: cannot bind");
    // listen_after_bind blocks, so it gets its own thread; the following loop waits for
    // is_running() so requests sent right after construction are not refused.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeEcnet::~FakeEcnet()
{
    stop();
}

void FakeEcnet::stop()
{
    // Safe to reach twice, from a test and then the destructor: after the first join the thread is
    // no longer joinable.
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FakeEcnet::base() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeEcnet::script(const std::string& sentence, Answer answer)
{
    std::lock_guard lock(mutex_);
    // Replaces any earlier standing answer for the same exact sentence.
    scripts_[sentence] = std::move(answer);
}

void FakeEcnet::default_answer(Answer answer)
{
    std::lock_guard lock(mutex_);
    default_ = std::move(answer);
}

void FakeEcnet::script_next(const std::string& sentence, std::vector<Answer> answers)
{
    std::lock_guard lock(mutex_);
    auto& queue = next_[sentence];
    // Appends behind answers still queued, so repeated calls for one sentence are served in the
    // order given.
    for (auto& a : answers) queue.push_back(std::move(a));
}

Answer FakeEcnet::answer_for(const std::string& sentence)
{
    std::lock_guard lock(mutex_);
    // A queue emptied by earlier requests stays in the map but is skipped, falling back to the
    // standing answer.
    if (const auto next = next_.find(sentence); next != next_.end() && !next->second.empty()) {
        Answer a = std::move(next->second.front());
        next->second.pop_front();
        return a;
    }
    const auto it = scripts_.find(sentence);
    // Returned by copy, so a standing answer serves any number of requests.
    return it != scripts_.end() ? it->second : default_;
}

void FakeEcnet::record(Received r)
{
    std::lock_guard lock(mutex_);
    received_.push_back(std::move(r));
}

std::vector<Received> FakeEcnet::requests() const
{
    std::lock_guard lock(mutex_);
    // A copy taken under the lock, so callers can iterate while handlers keep appending.
    return received_;
}

std::vector<Received> FakeEcnet::ecnet_requests() const
{
    std::vector<Received> out;
    for (auto& r : requests())
        if (r.path == "/rpc/2.0/nlp/v1/ecnet") out.push_back(r);
    return out;
}

int FakeEcnet::token_requests() const
{
    int n = 0;
    // The comparison adds 0 or 1 per logged request.
    for (auto& r : requests()) n += r.path == "/oauth/2.0/token";
    return n;
}

}  // namespace fakes
