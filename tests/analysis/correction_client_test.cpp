#include "analysis/correction_client.h"
#include "fakes/fake_ecnet.h"

#include <gtest/gtest.h>

using fakes::Answer;
using fakes::FakeEcnet;

namespace {

using platform::Status;

const std::string sentence = "我们明天上午在三楼会议室开会讨论方案。";

// A client that talks to the fake.
std::unique_ptr<analysis::CorrectionClient> client_for(const FakeEcnet& fake,
                                                       const std::string& api_key = "good-api-key",
                                                       const std::string& secret_key = "good-secret-key")
{
    return analysis::make_ecnet_client("12345", api_key, secret_key, fake.base());
}

}  // namespace

struct ReplyCase {
    const char* name;
    Answer answer;
    bool finding;
    Status failure;
    friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }
};

class ReplyTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, aSentenceComesToAFindingNothingOrAFailure)
{
    FakeEcnet fake;
    fake.script(sentence, GetParam().answer);
    auto client = client_for(fake);
    const auto check = analysis::check_sentence(*client, sentence);
    EXPECT_EQ(check.finding.has_value(), GetParam().finding);
    EXPECT_EQ(check.failure.status, GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyTest,
    testing::Values(
        ReplyCase{"noFragmentsButDifferentCorrection", Answer{.correct_query = "完全不同的句子。"}, false, Status::ok},
        ReplyCase{"oneFragment", Answer{.fragments = {{4, 8, "上午", "下午"}}}, true, Status::ok},
        ReplyCase{"replyWithoutItem", Answer{.kind = Answer::Kind::no_item}, false, Status::reply_without_result},
        ReplyCase{"qpsLimit",
                  Answer{.kind = Answer::Kind::error_code, .code = 18, .msg = "Open api qps request limit reached"},
                  false, Status::qps_limit},
        ReplyCase{"dailyLimit",
                  Answer{.kind = Answer::Kind::error_code, .code = 17, .msg = "Open api daily request limit reached"},
                  false, Status::daily_quota},
        ReplyCase{"badParameter",
                  Answer{.kind = Answer::Kind::error_code, .code = 282004, .msg = "invalid parameter(s)"}, false,
                  Status::bad_request},
        ReplyCase{"otherServiceError",
                  Answer{.kind = Answer::Kind::error_code, .code = 282000, .msg = "internal error"}, false,
                  Status::service_error},
        ReplyCase{"http500", Answer{.kind = Answer::Kind::http_500}, false, Status::http_status},
        ReplyCase{"malformedJson", Answer{.kind = Answer::Kind::malformed_json}, false, Status::reply_unparsable},
        ReplyCase{"invalidGbk", Answer{.kind = Answer::Kind::invalid_gbk}, false, Status::reply_not_gbk}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CorrectionClient, failuresNameTheServicesParticulars)
{
    EXPECT_EQ(platform::describe(platform::fail(Status::bad_request, "invalid parameter(s)")),
              "请求参数有误（invalid parameter(s)）");
    EXPECT_EQ(platform::describe(platform::fail(Status::service_error, "internal error", 282000)),
              "服务返回错误（错误码282000）：internal error");
    EXPECT_EQ(platform::describe(platform::fail(Status::http_status, {}, 500)), "服务器返回HTTP 500");
}

TEST(CorrectionClient, wholeReplyReturnedForAFinding)
{
    FakeEcnet fake;
    fake.script(sentence, Answer{.fragments = {{4, 8, "上午", "下午"}, {10, 12, "楼", "层"}},
                                 .correct_query = "我们明天下午在三层会议室开会讨论方案。"});
    auto client = client_for(fake);
    const auto reply = analysis::check_sentence(*client, sentence).finding;
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, sentence);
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
    const std::vector<std::string> sentences = {"第一句话，包含ASCII字符abc和数字123。",
                                                "第二句：全角标点“引号”（括号）！", "Third sentence, plain ASCII."};
    for (const auto& s : sentences) EXPECT_TRUE(analysis::check_sentence(*client, s).failure.ok());
    EXPECT_EQ(fake.token_requests(), 1);
    const auto got = fake.ecnet_requests();
    ASSERT_EQ(got.size(), sentences.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, sentences[i]);  // round trip through GBK
        EXPECT_EQ(got[i].charset, "");
        EXPECT_EQ(got[i].token, FakeEcnet::token);
        EXPECT_EQ(got[i].raw_body.find(sentences[0].substr(0, 6)), std::string::npos) << "body was not GBK";
    }
}

TEST(CorrectionClient, refusedKeysRecordedAndNotAskedAgain)
{
    for (const auto& [key, secret] :
         {std::pair{"wrong-api-key", "good-secret-key"}, std::pair{"good-api-key", "bad"}}) {
        FakeEcnet fake;
        auto client = client_for(fake, key, secret);
        EXPECT_EQ(analysis::check_sentence(*client, sentence).failure.status, Status::keys_refused);
        EXPECT_EQ(analysis::check_sentence(*client, sentence).failure.status, Status::keys_refused);
        EXPECT_EQ(fake.token_requests(), 1);
        EXPECT_TRUE(fake.ecnet_requests().empty());
    }
}

TEST(CorrectionClient, expiredTokenFailsTheSentenceAndIsRenewedForTheNext)
{
    FakeEcnet fake;
    fake.script(sentence, Answer{.kind = Answer::Kind::error_code, .code = 111, .msg = "Access token expired"});
    auto client = client_for(fake);
    EXPECT_EQ(analysis::check_sentence(*client, sentence).failure.status, Status::token_invalid);
    EXPECT_TRUE(analysis::check_sentence(*client, "另外一个句子也需要检查一下。").failure.ok());
    EXPECT_EQ(fake.token_requests(), 2);
    EXPECT_EQ(fake.ecnet_requests().size(), 2u);  // no sentence was sent twice
}

TEST(CorrectionClient, charactersGbkLacksAreSubstitutedAndNoted)
{
    FakeEcnet fake;
    auto client = client_for(fake);
    EXPECT_TRUE(analysis::check_sentence(*client, "表情符号\U0001F600出现在句子中间。").substituted_chars);
    EXPECT_FALSE(analysis::check_sentence(*client, sentence).substituted_chars);
    ASSERT_EQ(fake.ecnet_requests().size(), 2u);
    EXPECT_EQ(fake.ecnet_requests()[0].text, "表情符号?出现在句子中间。");
}

TEST(CorrectionClient, slowReplyTimesOutAndRefusedConnectionFails)
{
    FakeEcnet fake;
    fake.script(sentence, Answer{.kind = Answer::Kind::slow, .delay = std::chrono::milliseconds(1500)});
    analysis::EcnetClient client("good-api-key", "good-secret-key", fake.base(),
                                 platform::make_curl_transport({.connect_ms = 1000, .total_ms = 400}));
    EXPECT_EQ(client.ecnet(sentence).reply.status(), Status::network_timeout);

    fake.stop();
    EXPECT_EQ(client.ecnet("别的句子。").reply.status(), Status::network_connect);
}

TEST(CorrectionClient, noSecretInAnyReason)
{
    const std::string api_key = "AKsecretish-api-key-987";
    const std::string secret = "SKvery-secret-value-654";
    FakeEcnet fake(api_key, secret);
    std::vector<std::string> reasons;
    for (auto kind :
         {Answer::Kind::http_500, Answer::Kind::malformed_json, Answer::Kind::invalid_gbk, Answer::Kind::no_item}) {
        fake.script(sentence, Answer{.kind = kind});
        analysis::EcnetClient client(api_key, secret, fake.base(), platform::make_curl_transport());
        reasons.push_back(client.ecnet(sentence).reply.message());
    }
    fake.stop();
    analysis::EcnetClient offline(api_key, secret, fake.base(), platform::make_curl_transport());
    reasons.push_back(offline.ecnet(sentence).reply.message());
    analysis::EcnetClient wrong(api_key, "wrong", "http://127.0.0.1:1", platform::make_curl_transport());
    reasons.push_back(wrong.ecnet(sentence).reply.message());
    for (const auto& r : reasons) {
        EXPECT_FALSE(r.empty());
        for (const std::string& secret_text :
             {api_key, secret, std::string(FakeEcnet::token), std::string("access_token")})
            EXPECT_EQ(r.find(secret_text), std::string::npos) << r;
    }
}
