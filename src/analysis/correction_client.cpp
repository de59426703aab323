/*
 * Sends sentences to a remote correction service and turns its JSON replies into CorrectionReply
 * values. EcnetClient first gets an access token with its key pair in ensure_token. It then posts
 * each sentence as GBK-encoded JSON, decodes the GBK reply and hands it to parse_ecnet_reply. A
 * token the service rejects is cleared, so the next call asks for a new one. check_sentence cuts a
 * sentence whose GBK form is too long into pieces at pause marks, asks for each piece with retries
 * and a pause between pieces, and joins the replies with fragment positions shifted to the whole
 * sentence. stops_further_requests names the failures after which nothing more should be sent.
 */
#include "analysis/correction_client.h"

#include "platform/gbk.h"
#include "platform/utf8.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <sstream>
#include <thread>

namespace analysis {

using nlohmann::json;

namespace {

using platform::fail;
using platform::Failure;
using platform::Status;

// Maps a non-zero service error code to a status. Codes 110 and 111 both become token_invalid, and
// only some statuses keep the service's message. Any code not listed becomes service_error and
// carries the code, so it can still be shown.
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
    case 282000: return fail(Status::service_internal, msg);
    default: return fail(Status::service_error, msg, code);
    }
}

// Returns the value under key only when it is present and is a string. A missing key, a number,
// null or an object gives an empty string instead of throwing.
std::string string_or_empty(const json& j, const char* key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Checks run in a fixed order. A body that does not parse is reported by HTTP status when the
// status is not 200, and as unparsable otherwise. A present non-zero error_code wins over the HTTP
// status, and only after that is a non-200 status a failure. A usable reply needs an item object
// holding a vec_fragment array.
platform::Result<CorrectionReply> parse_ecnet_reply(const std::string& json_utf8, long http_status,
                                                    const std::string& sent_text)
{
    // With exceptions turned off, malformed input gives a discarded value instead of throwing.
    const json j = json::parse(json_utf8, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (http_status != 200) return fail(Status::http_status, {}, http_status);
        return fail(Status::reply_unparsable);
    }
    if (const auto code = j.find("error_code"); code != j.end()) {
        // An error_code that is not an integer becomes -1, which falls to the default case of
        // service_error and keeps the message.
        const std::int64_t n = code->is_number_integer() ? code->get<std::int64_t>() : -1;
        // Some answers carry error_code 0 next to a normal result; only a non-zero code is an error.
        if (n != 0) return service_error(n, string_or_empty(j, "error_msg"));
    }
    if (http_status != 200) return fail(Status::http_status, {}, http_status);

    CorrectionReply reply;
    if (const auto id = j.find("log_id"); id != j.end() && id->is_number_integer())
        reply.log_id = id->get<std::int64_t>();
    // When the reply has no text string, the sent sentence takes its place, so fragment offsets
    // are read against what was sent.
    reply.text = j.contains("text") && j["text"].is_string() ? j["text"].get<std::string>() : sent_text;
    const auto item = j.find("item");
    if (item == j.end() || !item->is_object()) return fail(Status::reply_without_result);
    const auto frags = item->find("vec_fragment");
    if (frags == item->end() || !frags->is_array()) return fail(Status::reply_without_result);
    // A single malformed fragment fails the whole reply, so a partial fragment list is never
    // returned.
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
    // score keeps its default when it is missing or is not a number.
    if (const auto s = item->find("score"); s != item->end() && s->is_number()) reply.item.score = s->get<double>();
    return reply;
}

// Trailing slashes are removed from base because the paths appended later begin with '/'. A base
// ending in "//" loses both slashes.
EcnetClient::EcnetClient(std::string api_key, std::string secret_key, std::string base,
                         std::unique_ptr<platform::HttpTransport> transport)
    : api_key_(std::move(api_key)), secret_key_(std::move(secret_key)), base_(std::move(base)),
      transport_(std::move(transport))
{
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
}

// Returns at once when a token is held. Otherwise it asks the token endpoint and caches the token
// only when the body holds a non-empty access_token and the status is 200. The errors
// invalid_client and unauthorized_client set refused_, so later calls fail without a request. Any
// other error field becomes auth_failed with its description.
platform::Outcome EcnetClient::ensure_token()
{
    if (!token_.empty()) return {};
    // Refused keys stay refused: the service is not asked again with them.
    if (refused_) return fail(Status::keys_refused);
    // Counts every token request that is sent, including those that fail.
    ++token_requests_;
    // Both keys go in the query string, so both are URL-encoded.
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
    // A 200 reply whose body gives no token and no error is reported as unparsable. Any other
    // status is reported with its number.
    if (r->status == 200) return fail(Status::token_unparsable);
    return fail(Status::token_http_status, {}, r->status);
}

// The second member says whether GBK encoding had to replace characters. It is set even on
// failure, so the caller can still count substitutions.
EcnetResult EcnetClient::ecnet(const std::string& sentence)
{
    if (const auto token = ensure_token(); !token) return {token.failure(), false};

    // The service takes GBK, so the JSON is encoded after dump. Characters that GBK lacks are
    // replaced and counted in body.substituted.
    const platform::GbkText body = platform::gbk_encode(json{{"text", sentence}}.dump());
    const bool substituted = body.substituted > 0;
    const std::string url = base_ + "/rpc/2.0/nlp/v1/ecnet?access_token=" + platform::url_encode(token_);
    const auto r = transport_->post(url, body.bytes, "application/json");
    if (!r) return {r.failure(), substituted};
    // A body that is not valid GBK is reported as reply_not_gbk on a 200 reply. On any other
    // status it is reported by that status.
    const auto decoded = platform::gbk_decode(r->body);
    if (!decoded) {
        if (r->status == 200) return {fail(Status::reply_not_gbk), substituted};
        return {fail(Status::http_status, {}, r->status), substituted};
    }
    // The reply is parsed against the original UTF-8 sentence, which becomes the reply's text when
    // the service returns none.
    EcnetResult out{parse_ecnet_reply(*decoded, r->status, sentence), substituted};
    // A token the service no longer accepts is dropped, so the next sentence asks for a fresh one.
    if (out.reply.status() == Status::token_invalid || out.reply.status() == Status::no_permission) token_.clear();
    return out;
}

// Returns the whole sentence at offset 0 when its GBK form fits in max_bytes. Otherwise it fills
// each piece greedily up to max_bytes. Unless a piece ends the sentence, its end is pulled back to
// just past the last pause mark inside it. Each piece's gbk_offset is the GBK byte count of
// everything before it. A position inside a piece plus that offset gives the position in the whole
// sentence.
std::vector<SentencePiece> cut_for_request(const std::string& sentence, std::size_t max_bytes)
{
    if (platform::gbk_encode(sentence).bytes.size() <= max_bytes) return {{sentence, 0}};

    // Every character with where it starts in the UTF-8 text and how many bytes of GBK it takes (a character
    // GBK lacks goes out as one '?', as the client sends it).
    struct Char {
        std::size_t utf8_begin;
        std::size_t gbk_bytes;
        bool cut_after;
    };
    std::vector<Char> chars;
    for (std::size_t i = 0; i < sentence.size();) {
        const std::size_t begin = i;
        const char32_t cp = platform::next_code_point(sentence, i);
        const bool pause_mark =
            cp == U'，' || cp == U'、' || cp == U'；' || cp == U'：' || cp == U' ' || cp == U'\u3000';
        // Each character is encoded alone to find its GBK width: two bytes for a common Chinese
        // character, one for ASCII.
        chars.push_back({begin, platform::gbk_encode(std::string_view(sentence).substr(begin, i - begin)).bytes.size(),
                         pause_mark});
    }
    // Maps a character index to its UTF-8 start. An index at or past the end maps to the sentence
    // length, so the last piece's substr reaches the end of the text.
    const auto utf8_at = [&](std::size_t c) { return c < chars.size() ? chars[c].utf8_begin : sentence.size(); };

    std::vector<SentencePiece> pieces;
    std::int64_t offset = 0;
    for (std::size_t first = 0; first < chars.size();) {
        std::size_t end = first;         // just past the last character that still fits
        std::size_t after_mark = first;  // just past the last pause mark that fits; first when none
        // Example with max_bytes 6 and two-byte characters, where the second is '，': three
        // characters fit (6 bytes) and after_mark becomes 2. Because more characters follow, the
        // piece is cut back to the first two.
        for (std::size_t bytes = 0; end < chars.size() && bytes + chars[end].gbk_bytes <= max_bytes; ++end) {
            bytes += chars[end].gbk_bytes;
            if (chars[end].cut_after) after_mark = end + 1;
        }
        // A single character wider than max_bytes is sent alone, over the limit, so the loop still
        // moves forward.
        if (end == first) end = first + 1;  // a limit smaller than one character still moves on
        // The last piece keeps everything that fits. Only a piece with more text after it is cut
        // back to a mark.
        if (end < chars.size() && after_mark > first) end = after_mark;
        pieces.push_back({sentence.substr(utf8_at(first), utf8_at(end) - utf8_at(first)), offset});
        // The offset grows by the GBK widths of exactly the characters taken, matching the byte
        // positions the service reports.
        for (std::size_t c = first; c < end; ++c) offset += static_cast<std::int64_t>(chars[c].gbk_bytes);
        first = end;
    }
    return pieces;
}

// Refused keys, a daily or total quota, or a cluster limit would fail every later request the same
// way, so callers stop sending when they see these statuses.
bool stops_further_requests(Status status)
{
    return status == Status::keys_refused || status == Status::daily_quota || status == Status::total_quota ||
           status == Status::cluster_limit;
}

namespace {

// One request for one piece, sent again while the service says it is only a matter of time: twice after a
// QPS refusal (1 s, then 2 s later), once after an internal error (1 s later). Anything else is final.
EcnetResult ask_with_retries(const std::function<EcnetResult()>& ask, const std::function<void(double)>& sleep)
{
    constexpr double qps_waits[] = {1.0, 2.0};
    constexpr double internal_wait = 1.0;
    std::size_t qps_retries = 0;
    bool internal_retried = false;
    for (;;) {
        EcnetResult result = ask();
        // Success returns at once. The QPS and internal-error budgets are counted separately, so a
        // mix of both refusals can lead to four requests in all.
        if (result.reply) return result;
        if (result.reply.status() == Status::qps_limit && qps_retries < std::size(qps_waits)) {
            sleep(qps_waits[qps_retries++]);
        } else if (result.reply.status() == Status::service_internal && !internal_retried) {
            internal_retried = true;
            sleep(internal_wait);
        } else {
            return result;
        }
    }
}

// One reply for a sentence sent in pieces: its text, each fragment moved to its place in the whole
// sentence, and the pieces' corrections joined (a piece without a reply stands as it was).
CorrectionReply join_replies(const std::string& sentence, const std::vector<SentencePiece>& pieces,
                             std::vector<std::optional<CorrectionReply>>& replies)
{
    // The joined text is the whole sentence. log_id and score come from the first piece that got a
    // reply. The replies vector is moved from, so its fragments are spent afterwards.
    CorrectionReply joined;
    joined.text = sentence;
    bool first_reply = true;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        auto& reply = replies[i];
        if (!reply) {
            joined.item.correct_query += pieces[i].text;
            continue;
        }
        if (first_reply) {
            joined.log_id = reply->log_id;
            joined.item.score = reply->item.score;
            first_reply = false;
        }
        for (auto& f : reply->item.vec_fragment) {
            // Shifts each fragment by the piece's GBK offset. A fragment at 4..6 in a piece that
            // starts at byte 20 becomes 24..26 in the sentence.
            f.begin_pos += pieces[i].gbk_offset;
            f.end_pos += pieces[i].gbk_offset;
            joined.item.vec_fragment.push_back(std::move(f));
        }
        // When a piece's correct_query is empty, the piece's own text is used, so the joined query
        // still covers the whole sentence.
        joined.item.correct_query += reply->item.correct_query.empty() ? pieces[i].text : reply->item.correct_query;
    }
    return joined;
}

// The check of one sentence; `in_paragraph` asks about the whole sentence with its paragraph when it goes out
// in one piece.
SentenceCheck check_pieces(CorrectionClient& client, const std::string& sentence, const RequestWaits& waits,
                           const std::function<EcnetResult()>& in_paragraph)
{
    // Real thread sleeps are used when waits supplies no sleep function.
    const std::function<void(double)> sleep =
        waits.sleep ? waits.sleep : [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    const std::vector<SentencePiece> pieces = cut_for_request(sentence);

    SentenceCheck check;
    std::vector<std::optional<CorrectionReply>> replies(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            // Pieces are requests like any other: the steady pace holds between them too.
            if (waits.between_requests)
                waits.between_requests();
            else
                sleep(0.5);
        }
        const std::string& text = pieces[i].text;
        // Only a sentence sent as one piece may be asked together with its paragraph. When there
        // are several pieces, each one goes out alone through ecnet.
        EcnetResult result = ask_with_retries(
            pieces.size() == 1 && in_paragraph ? in_paragraph : [&] { return client.ecnet(text); }, sleep);
        // Substitution is reported when any piece needed it, including a piece that failed.
        check.substituted_chars = check.substituted_chars || result.substituted_chars;
        if (!result.reply) {
            // A failed piece leaves its reply empty, and only the latest failure is kept. A
            // failure that stops further requests also skips the pieces that remain.
            check.failure = result.reply.failure();
            if (stops_further_requests(check.failure.status)) break;
            continue;
        }
        replies[i] = std::move(*result.reply);
    }

    // With several pieces, the join still builds a reply from the pieces that answered.
    // check.failure tells the caller that this reply is partial.
    std::optional<CorrectionReply> reply;
    if (pieces.size() == 1)
        reply = std::move(replies[0]);
    else
        reply = join_replies(sentence, pieces, replies);
    // A reply with no fragments is not a finding.
    if (reply && !reply->item.vec_fragment.empty()) check.finding = std::move(reply);
    return check;
}

}  // namespace

SentenceCheck check_sentence(CorrectionClient& client, const std::string& sentence, const RequestWaits& waits)
{
    // With no paragraph function, the sentence goes out without its paragraph.
    return check_pieces(client, sentence, waits, {});
}

SentenceCheck check_sentence(CorrectionClient& client, const Sentence& sentence, const Document& document,
                             const RequestWaits& waits)
{
    const std::size_t index = sentence.origin.paragraph;
    // A sentence whose paragraph index is outside the document is checked on its own.
    if (index >= document.paragraphs.size()) return check_sentence(client, sentence.text, waits);
    const std::string& paragraph = document.paragraphs[index].text;
    return check_pieces(client, sentence.text, waits,
                        [&] { return client.ecnet_in_paragraph(sentence.text, paragraph, sentence.origin); });
}

// The transport is a curl transport, built here for each client.
std::unique_ptr<CorrectionClient> make_ecnet_client(const std::string& /*app_id*/, const std::string& api_key,
                                                    const std::string& secret_key, const std::string& base)
{
    // The service identifies the application by its key pair; the application ID is not sent.
    return std::make_unique<EcnetClient>(api_key, secret_key, base, platform::make_curl_transport());
}

// Renders a reply in a JSON-like layout for the trace. Strings are written without quotes or
// escaping, so the output is for reading, not for parsing back.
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
