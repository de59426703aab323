/*
 * Tests the ECNET correction client against a local fake service, and tests the helpers that cut
 * long sentences into requests. Each test scripts the fake's answers per sentence text, builds a
 * client pointed at the fake's base address, and runs check_sentence or EcnetClient::ecnet. It
 * then inspects the result and the requests the fake recorded. The areas covered are retries with
 * their waits, mapping service errors to statuses, token caching and renewal, GBK encoding, and
 * splitting over-long sentences into pieces whose replies merge back into one reply with
 * whole-sentence offsets.
 */
#include "analysis/correction_client.h"
#include "analysis/report.h"
#include "fakes/fake_ecnet.h"

#include <gtest/gtest.h>

using fakes::Answer;
using fakes::FakeEcnet;

namespace {

using platform::Status;

// 19 characters, so 38 bytes of GBK, which fits in a single request; "上午" sits at GBK bytes 4..8.
const std::string sentence = "我们明天上午在三楼会议室开会讨论方案。";

// A client that talks to the fake.
std::unique_ptr<analysis::CorrectionClient> client_for(const FakeEcnet& fake,
                                                       const std::string& api_key = "good-api-key",
                                                       const std::string& secret_key = "good-secret-key")
{
    // The default keys are the pair a default-constructed FakeEcnet accepts; the refused-keys test
    // passes other keys to get a refusal.
    return analysis::make_ecnet_client("12345", api_key, secret_key, fake.base());
}

}  // namespace

// One row of the reply table: what the fake answers, and what check_sentence must produce from it.
struct ReplyCase {
    const char* name;
    // These are consumed in order, one per request; every later request gets the standing answer.
    std::vector<Answer> first;  // answers to the first requests, before the standing one
    Answer answer;
    bool finding;
    Status failure;
    std::size_t requests;  // sent for the sentence, retries included
    // Seconds passed to the injected sleep, in call order; an empty list means no retry waited.
    std::vector<double> waits;
    friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }
};

class ReplyTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, aSentenceComesToAFindingNothingOrAFailure)
{
    FakeEcnet fake;
    fake.script_next(sentence, GetParam().first);
    fake.script(sentence, GetParam().answer);
    auto client = client_for(fake);
    std::vector<double> waits;
    // Sleep is replaced by a recorder, so retries cost no real time and their delays can be
    // compared exactly.
    const auto check = analysis::check_sentence(*client, sentence, {.sleep = [&](double s) { waits.push_back(s); }});
    EXPECT_EQ(check.finding.has_value(), GetParam().finding);
    EXPECT_EQ(check.failure.status, GetParam().failure);
    EXPECT_EQ(fake.ecnet_requests().size(), GetParam().requests);
    // A retry resends the same text, never an altered one.
    for (const auto& r : fake.ecnet_requests()) EXPECT_EQ(r.text, sentence);
    EXPECT_EQ(waits, GetParam().waits);
}

// Service error codes as the fake returns them; the table below pins which status each code maps
// to and whether it is retried.
const Answer qps = {.kind = Answer::Kind::error_code, .code = 18, .msg = "Open api qps request limit reached"};
const Answer internal = {.kind = Answer::Kind::error_code, .code = 282000, .msg = "internal error"};
// One fragment over GBK bytes 4..8 of the sentence, replacing "上午" with "下午".
const Answer found = {.fragments = {{4, 8, "上午", "下午"}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyTest,
    testing::Values(
        ReplyCase{"noFragmentsButDifferentCorrection",
                  {},
                  Answer{.correct_query = "完全不同的句子。"},
                  false,
                  Status::ok,
                  1,
                  {}},
        ReplyCase{"oneFragment", {}, found, true, Status::ok, 1, {}},
        ReplyCase{
            "replyWithoutItem", {}, Answer{.kind = Answer::Kind::no_item}, false, Status::reply_without_result, 1, {}},
        // The service asks to slow down: sent again after 1 s, then after 2 s more, then given up.
        ReplyCase{"qpsLimitOnceThenReply", {qps}, found, true, Status::ok, 2, {1.0}},
        ReplyCase{"qpsLimitTwiceThenReply", {qps, qps}, found, true, Status::ok, 3, {1.0, 2.0}},
        ReplyCase{"qpsLimitEveryTime", {}, qps, false, Status::qps_limit, 3, {1.0, 2.0}},
        // An internal error is tried once more, after 1 s.
        ReplyCase{"internalErrorOnceThenReply", {internal}, found, true, Status::ok, 2, {1.0}},
        ReplyCase{"internalErrorEveryTime", {}, internal, false, Status::service_internal, 2, {1.0}},
        // Nothing else is sent again.
        ReplyCase{"dailyLimit",
                  {},
                  Answer{.kind = Answer::Kind::error_code, .code = 17, .msg = "Open api daily request limit reached"},
                  false,
                  Status::daily_quota,
                  1,
                  {}},
        ReplyCase{"badParameter",
                  {},
                  Answer{.kind = Answer::Kind::error_code, .code = 282004, .msg = "invalid parameter(s)"},
                  false,
                  Status::bad_request,
                  1,
                  {}},
        ReplyCase{"otherServiceError",
                  {},
                  Answer{.kind = Answer::Kind::error_code, .code = 282002, .msg = "input encoding error"},
                  false,
                  Status::service_error,
                  1,
                  {}},
        ReplyCase{"http500", {}, Answer{.kind = Answer::Kind::http_500}, false, Status::http_status, 1, {}},
        ReplyCase{
            "malformedJson", {}, Answer{.kind = Answer::Kind::malformed_json}, false, Status::reply_unparsable, 1, {}},
        ReplyCase{"invalidGbk", {}, Answer{.kind = Answer::Kind::invalid_gbk}, false, Status::reply_not_gbk, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The readable failure text embeds the service's own message, error code, or HTTP status, and
// never the status name alone.
TEST(CorrectionClient, failuresNameTheServicesParticulars)
{
    EXPECT_EQ(platform::describe(platform::fail(Status::bad_request, "invalid parameter(s)")),
              "请求参数有误（invalid parameter(s)）");
    EXPECT_EQ(platform::describe(platform::fail(Status::service_error, "input encoding error", 282002)),
              "服务返回错误（错误码282002）：input encoding error");
    EXPECT_EQ(platform::describe(platform::fail(Status::http_status, {}, 500)), "服务器返回HTTP 500");
}

TEST(CorrectionClient, wholeReplyReturnedForAFinding)
{
    FakeEcnet fake;
    // Two fragments are scripted so the test can check that their order and fields are kept as
    // sent.
    fake.script(sentence, Answer{.fragments = {{4, 8, "上午", "下午"}, {10, 12, "楼", "层"}},
                                 .correct_query = "我们明天下午在三层会议室开会讨论方案。"});
    auto client = client_for(fake);
    const auto reply = analysis::check_sentence(*client, sentence).finding;
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, sentence);
    // The log id and score are not scripted here, so they come from the fake's own reply.
    EXPECT_EQ(reply->log_id, 123456789);
    EXPECT_DOUBLE_EQ(reply->item.score, 0.75);
    EXPECT_EQ(reply->item.correct_query, "我们明天下午在三层会议室开会讨论方案。");
    ASSERT_EQ(reply->item.vec_fragment.size(), 2u);
    EXPECT_EQ(reply->item.vec_fragment[1].begin_pos, 10);
    EXPECT_EQ(reply->item.vec_fragment[1].end_pos, 12);
    EXPECT_EQ(reply->item.vec_fragment[0].ori_frag, "上午");
    EXPECT_EQ(reply->item.vec_fragment[0].correct_frag, "下午");
}

TEST(CorrectionClient, tokenFetchedOnceAndSentInGbkWithoutCharset)
{
    FakeEcnet fake;
    auto client = client_for(fake);
    // These mix Chinese, ASCII, and full-width punctuation, so the GBK round trip covers one-byte
    // and two-byte characters.
    const std::vector<std::string> sentences = {"第一句话，包含ASCII字符abc和数字123。",
                                                "第二句：全角标点“引号”（括号）！", "Third sentence, plain ASCII."};
    for (const auto& s : sentences) EXPECT_TRUE(analysis::check_sentence(*client, s).failure.ok());
    // The token is fetched for the first sentence and reused for the other two.
    EXPECT_EQ(fake.token_requests(), 1);
    const auto got = fake.ecnet_requests();
    ASSERT_EQ(got.size(), sentences.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, sentences[i]);  // round trip through GBK
        // The request names no charset, so the body itself carries GBK bytes.
        EXPECT_EQ(got[i].charset, "");
        EXPECT_EQ(got[i].token, FakeEcnet::token);
        // sentences[0].substr(0, 6) is the UTF-8 encoding of "第一"; finding it in the raw body
        // would mean the text went out as UTF-8.
        EXPECT_EQ(got[i].raw_body.find(sentences[0].substr(0, 6)), std::string::npos) << "body was not GBK";
    }
}

TEST(CorrectionClient, refusedKeysRecordedAndNotAskedAgain)
{
    // A wrong API key and a wrong secret are each checked against a fresh fake.
    for (const auto& [key, secret] :
         {std::pair{"wrong-api-key", "good-secret-key"}, std::pair{"good-api-key", "bad"}}) {
        FakeEcnet fake;
        auto client = client_for(fake, key, secret);
        EXPECT_EQ(analysis::check_sentence(*client, sentence).failure.status, Status::keys_refused);
        // The second call must fail without asking for a token again, so the token count stays at
        // 1.
        EXPECT_EQ(analysis::check_sentence(*client, sentence).failure.status, Status::keys_refused);
        EXPECT_EQ(fake.token_requests(), 1);
        EXPECT_TRUE(fake.ecnet_requests().empty());
    }
}

TEST(CorrectionClient, expiredTokenFailsTheSentenceAndIsRenewedForTheNext)
{
    FakeEcnet fake;
    // Code 111 makes the token fail for this sentence only.
    fake.script(sentence, Answer{.kind = Answer::Kind::error_code, .code = 111, .msg = "Access token expired"});
    auto client = client_for(fake);
    // The sentence is not resent with a new token. It fails as token_invalid, and the next call
    // fetches a fresh token.
    EXPECT_EQ(analysis::check_sentence(*client, sentence).failure.status, Status::token_invalid);
    EXPECT_TRUE(analysis::check_sentence(*client, "另外一个句子也需要检查一下。").failure.ok());
    EXPECT_EQ(fake.token_requests(), 2);
    EXPECT_EQ(fake.ecnet_requests().size(), 2u);  // no sentence was sent twice
}

TEST(CorrectionClient, charactersGbkLacksAreSubstitutedAndNoted)
{
    FakeEcnet fake;
    auto client = client_for(fake);
    // U+1F600 has no GBK encoding. It is sent as '?', and the check reports that a substitution
    // happened.
    EXPECT_TRUE(analysis::check_sentence(*client, "表情符号\U0001F600出现在句子中间。").substituted_chars);
    EXPECT_FALSE(analysis::check_sentence(*client, sentence).substituted_chars);
    ASSERT_EQ(fake.ecnet_requests().size(), 2u);
    EXPECT_EQ(fake.ecnet_requests()[0].text, "表情符号?出现在句子中间。");
}

TEST(CorrectionClient, slowReplyTimesOutAndRefusedConnectionFails)
{
    FakeEcnet fake;
    fake.script(sentence, Answer{.kind = Answer::Kind::slow, .delay = std::chrono::milliseconds(1500)});
    // The total timeout of 400 ms is shorter than the 1500 ms delay, so the request times out
    // rather than failing to connect.
    analysis::EcnetClient client("good-api-key", "good-secret-key", fake.base(),
                                 platform::make_curl_transport({.connect_ms = 1000, .total_ms = 400}));
    EXPECT_EQ(client.ecnet(sentence).reply.status(), Status::network_timeout);

    // With the fake stopped, the connection itself is refused, which gives a different status than
    // the timeout above.
    fake.stop();
    EXPECT_EQ(client.ecnet("别的句子。").reply.status(), Status::network_connect);
}

// Failure messages may reach reports, so each failure path is checked for leaked credentials.
TEST(CorrectionClient, noSecretInAnyReason)
{
    const std::string api_key = "AKsecretish-api-key-987";
    const std::string secret = "SKvery-secret-value-654";
    FakeEcnet fake(api_key, secret);
    std::vector<std::string> reasons;
    for (auto kind :
         {Answer::Kind::http_500, Answer::Kind::malformed_json, Answer::Kind::invalid_gbk, Answer::Kind::no_item}) {
        fake.script(sentence, Answer{.kind = kind});
        // A fresh client for each kind means every pass fetches its own token before hitting the
        // scripted failure.
        analysis::EcnetClient client(api_key, secret, fake.base(), platform::make_curl_transport());
        reasons.push_back(client.ecnet(sentence).reply.message());
    }
    fake.stop();
    analysis::EcnetClient offline(api_key, secret, fake.base(), platform::make_curl_transport());
    reasons.push_back(offline.ecnet(sentence).reply.message());
    // The wrong secret and an address with no fake behind it force a failure before any token
    // exists.
    analysis::EcnetClient wrong(api_key, "wrong", "http://127.0.0.1:1", platform::make_curl_transport());
    reasons.push_back(wrong.ecnet(sentence).reply.message());
    for (const auto& r : reasons) {
        EXPECT_FALSE(r.empty());
        for (const std::string& secret_text :
             {api_key, secret, std::string(FakeEcnet::token), std::string("access_token")})
            EXPECT_EQ(r.find(secret_text), std::string::npos) << r;
    }
}

// One row of the cut table: a UTF-8 sentence, a byte limit measured in GBK, and the expected
// pieces.
struct CutCase {
    const char* name;
    std::string sentence;
    std::size_t max_bytes;
    // The offset is in GBK bytes from the sentence start; for example, "丁戊己庚辛" starts at 8, after
    // the 8 bytes of "甲乙丙，".
    std::vector<std::pair<std::string, std::int64_t>> pieces;  // text, GBK offset
    friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

class CutTest : public testing::TestWithParam<CutCase> {};

TEST_P(CutTest, piecesStayWithinTheLimitAndEndAtAPauseWhereTheyCan)
{
    std::vector<std::pair<std::string, std::int64_t>> got;
    // cut_for_request measures the limit in GBK bytes but returns each piece as UTF-8 text.
    for (const auto& p : analysis::cut_for_request(GetParam().sentence, GetParam().max_bytes))
        got.emplace_back(p.text, p.gbk_offset);
    EXPECT_EQ(got, GetParam().pieces);
}

// 255 two-byte GBK characters make 510 bytes; one more ASCII byte reaches max_request_bytes, which
// these rows put at 511.
const std::string chars255 = [] {
    std::string s;
    for (int i = 0; i < 255; ++i) s += "字";
    return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, CutTest,
    testing::Values(CutCase{"withinTheLimit", "甲乙丙丁", 8, {{"甲乙丙丁", 0}}},
                    CutCase{"afterTheLastCommaThenAtACharacter",
                            "甲乙丙，丁戊己庚辛壬癸。",
                            10,
                            {{"甲乙丙，", 0}, {"丁戊己庚辛", 8}, {"壬癸。", 18}}},
                    CutCase{"neverInsideACharacter", "ab甲乙丙丁", 5, {{"ab甲", 0}, {"乙丙", 4}, {"丁", 8}}},
                    CutCase{"enumerationSemicolonAndColonMarks",
                            "甲、乙；丙：丁戊己",
                            8,
                            {{"甲、乙；", 0}, {"丙：", 8}, {"丁戊己", 12}}},
                    CutCase{"spacesAsciiAndFullWidth", "ab cdefgh　ij", 9, {{"ab ", 0}, {"cdefgh　", 3}, {"ij", 11}}},
                    CutCase{
                        "exactlyTheServicesLimit", chars255 + "a", analysis::max_request_bytes, {{chars255 + "a", 0}}},
                    CutCase{"oneByteOverTheServicesLimit",
                            chars255 + "ab",
                            analysis::max_request_bytes,
                            {{chars255 + "a", 0}, {"b", 511}}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A sentence of 30 clauses of 20 characters (40 bytes of GBK) each, told apart by their first character:
// 1,200 bytes, cut after the 12th and the 24th clause.
std::vector<std::string> long_clauses()
{
    // Thirty distinct first characters, so each clause can be found in the merged result.
    const std::vector<std::string> marks = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸",
                                            "子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉",
                                            "戌", "亥", "金", "木", "水", "火", "土", "日", "月", "星"};
    std::vector<std::string> clauses;
    for (std::size_t i = 0; i < marks.size(); ++i)
        clauses.push_back(marks[i] + "号段落讲述项目的进度与下一步工作安排" + (i + 1 < marks.size() ? "，" : "。"));
    return clauses;
}

// Concatenates parts[from] through parts[to - 1].
std::string join(const std::vector<std::string>& parts, std::size_t from, std::size_t to)
{
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += parts[i];
    return out;
}

// Replaces only the first match at or after the UTF-8 byte offset from.
std::string replace_once(std::string s, const std::string& what, const std::string& with, std::size_t from = 0)
{
    return s.replace(s.find(what, from), what.size(), with);
}

}  // namespace

TEST(LongSentence, sentInPiecesAndAnsweredAsOneReplyForTheWholeSentence)
{
    const auto clauses = long_clauses();
    const std::string whole = join(clauses, 0, 30);
    ASSERT_EQ(fakes::to_gbk(whole).size(), 1200u);
    // These are the pieces the cutter is expected to produce: 480, 480, and 240 GBK bytes.
    const std::string p1 = join(clauses, 0, 12), p2 = join(clauses, 12, 24), p3 = join(clauses, 24, 30);

    FakeEcnet fake;
    // In the first piece the two characters just before its cut ("安排" at bytes 474..478), in the second its
    // first two characters (the cut itself), in the third a stretch in its middle ("进度" of its second clause).
    const std::string c1 = replace_once(p1, "安排，", "按排，", p1.size() - 12);
    // Starting after the first clause of p3 skips its "进度", so the second clause's is replaced; in
    // GBK that is 40 + 18 = 58.
    const std::string c3 = replace_once(p3, "进度", "近度", clauses[24].size());
    fake.script(p1, Answer{.fragments = {{474, 478, "安排", "按排"}}, .correct_query = c1});
    // substr(6) drops the two 3-byte UTF-8 characters "寅号".
    fake.script(p2, Answer{.fragments = {{0, 4, "寅号", "演号"}}, .correct_query = "演号" + p2.substr(6)});
    fake.script(p3, Answer{.fragments = {{58, 62, "进度", "近度"}}, .correct_query = c3});
    auto client = client_for(fake);
    int pauses = 0;
    const auto check = analysis::check_sentence(
        *client, whole,
        {.sleep = [](double) { FAIL() << "nothing to wait for"; }, .between_requests = [&] { ++pauses; }});

    std::vector<std::string> sent;
    for (const auto& r : fake.ecnet_requests()) sent.push_back(r.text);
    EXPECT_EQ(sent, (std::vector<std::string>{p1, p2, p3}));
    EXPECT_EQ(pauses, 2);
    ASSERT_TRUE(check.failure.ok()) << platform::describe(check.failure);
    ASSERT_TRUE(check.finding);
    const auto& reply = *check.finding;
    EXPECT_EQ(reply.text, whole);
    // The merged correction is the pieces' corrections concatenated in order.
    EXPECT_EQ(reply.item.correct_query, c1 + "演号" + p2.substr(6) + c3);
    std::vector<std::pair<std::int64_t, std::int64_t>> at;
    for (const auto& f : reply.item.vec_fragment) at.emplace_back(f.begin_pos, f.end_pos);
    // Piece offsets are shifted by the piece's GBK start: 0 + 474, 480 + 0, and 960 + 58.
    EXPECT_EQ(at, (std::vector<std::pair<std::int64_t, std::int64_t>>{{474, 478}, {480, 484}, {1018, 1022}}));
    // The report marks exactly the stretches the pieces named.
    std::vector<std::string> red;
    // Report runs use the shifted offsets, so the red runs are exactly the fragments' original
    // text.
    for (const auto& run : analysis::sentence_runs(reply))
        if (run.red) red.push_back(run.text);
    EXPECT_EQ(red, (std::vector<std::string>{"安排", "寅号", "进度"}));
}

TEST(LongSentence, aFailedPieceFailsTheSentenceAndWhatTheOthersFoundIsKept)
{
    const auto clauses = long_clauses();
    const std::string whole = join(clauses, 0, 30);
    const std::string p1 = join(clauses, 0, 12), p2 = join(clauses, 12, 24), p3 = join(clauses, 24, 30);
    {
        FakeEcnet fake;
        // "乙" replaces one character in UTF-8 (3 bytes) but covers GBK bytes 0..2.
        fake.script(p1, Answer{.fragments = {{0, 2, "甲", "乙"}}, .correct_query = "乙" + p1.substr(3)});
        fake.script(p2, Answer{.kind = Answer::Kind::http_500});
        auto client = client_for(fake);
        const auto check = analysis::check_sentence(*client, whole, {.between_requests = [] {}});
        // A failure such as HTTP 500 does not stop the remaining pieces.
        EXPECT_EQ(fake.ecnet_requests().size(), 3u);  // the last piece is still checked
        EXPECT_EQ(check.failure.status, Status::http_status);
        ASSERT_TRUE(check.finding);
        EXPECT_EQ(check.finding->item.vec_fragment.size(), 1u);
        // The failed piece keeps its original text in the merged correction, and the finding from
        // the first piece survives.
        EXPECT_EQ(check.finding->item.correct_query, "乙" + whole.substr(3));  // the failed piece stands as it was
    }
    {
        FakeEcnet fake;
        fake.script(p1, Answer{.fragments = {{0, 2, "甲", "乙"}}});
        fake.script(p2, Answer{.kind = Answer::Kind::error_code, .code = 17, .msg = "daily limit"});
        auto client = client_for(fake);
        const auto check = analysis::check_sentence(*client, whole, {.between_requests = [] {}});
        // A daily-quota failure stops the sentence, so the third piece is never sent.
        EXPECT_EQ(fake.ecnet_requests().size(), 2u);  // no piece after a used-up quota
        EXPECT_EQ(check.failure.status, Status::daily_quota);
        // A finding is still reported even though the first piece was scripted with no
        // correct_query.
        EXPECT_TRUE(check.finding);
    }
}
