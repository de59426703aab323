#include "analysis/correction_client.h"
#include "analysis/text_ai_analyse.h"
#include "fakes/fake_ecnet.h"
#include "fixtures/docx_builder.h"

#include <gtest/gtest.h>

using analysis::TextAIAnalyse;
using fakes::Answer;
using fakes::FakeEcnet;

namespace {

const std::string sentence = "我们明天上午在三楼会议室开会讨论方案。";

// An analyser over a one-paragraph document whose client talks to the fake.
std::unique_ptr<TextAIAnalyse> analyser_for(const FakeEcnet& fake, const std::string& api_key = "good-api-key",
                                            const std::string& secret_key = "good-secret-key")
{
    static fixtures::TempDir dir;
    const auto path = dir / "doc.docx";
    fixtures::write_file(path, fixtures::make_docx(fixtures::para(sentence)));
    const std::string base = fake.base();
    auto created = TextAIAnalyse::create(path.string(), "12345", api_key, secret_key,
                                         [base](const std::string& app_id, const std::string& k, const std::string& s) {
                                             return analysis::make_ecnet_client(app_id, k, s, base);
                                         });
    EXPECT_TRUE(created);
    return std::move(created.analyser);
}

}  // namespace

struct ReplyCase {
    const char* name;
    Answer answer;
    bool finding;
    std::size_t failures;
    std::string reason_part;
    friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }
};

class ReplyTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, aiAnalyseTellsFindingsFromNothingAndFailures)
{
    FakeEcnet fake;
    fake.script(sentence, GetParam().answer);
    auto a = analyser_for(fake);
    const auto result = a->ai_analyse(sentence);
    EXPECT_EQ(result.has_value(), GetParam().finding);
    EXPECT_EQ(a->failure_count(), GetParam().failures);
    EXPECT_NE(a->last_failure().find(GetParam().reason_part), std::string::npos) << a->last_failure();
    EXPECT_FALSE(a->keys_refused());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplyTest,
    testing::Values(
        ReplyCase{"noFragmentsButDifferentCorrection", Answer{.correct_query = "完全不同的句子。"}, false, 0, ""},
        ReplyCase{"oneFragment", Answer{.fragments = {{4, 8, "上午", "下午"}}}, true, 0, ""},
        ReplyCase{"replyWithoutItem", Answer{.kind = Answer::Kind::no_item}, false, 1, "没有纠错信息"},
        ReplyCase{"qpsLimit", Answer{.kind = Answer::Kind::error_code, .code = 18, .msg = "Open api qps request limit reached"},
                  false, 1, "请求过于频繁（QPS超限）"},
        ReplyCase{"dailyLimit", Answer{.kind = Answer::Kind::error_code, .code = 17, .msg = "Open api daily request limit reached"},
                  false, 1, "日配额"},
        ReplyCase{"badParameter", Answer{.kind = Answer::Kind::error_code, .code = 282004, .msg = "invalid parameter(s)"},
                  false, 1, "invalid parameter(s)"},
        ReplyCase{"http500", Answer{.kind = Answer::Kind::http_500}, false, 1, "HTTP 500"},
        ReplyCase{"malformedJson", Answer{.kind = Answer::Kind::malformed_json}, false, 1, "无法解析"},
        ReplyCase{"invalidGbk", Answer{.kind = Answer::Kind::invalid_gbk}, false, 1, "GBK"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CorrectionClient, wholeReplyReturnedForAFinding)
{
    FakeEcnet fake;
    fake.script(sentence, Answer{.fragments = {{4, 8, "上午", "下午"}, {10, 12, "楼", "层"}},
                                 .correct_query = "我们明天下午在三层会议室开会讨论方案。"});
    auto a = analyser_for(fake);
    const auto reply = a->ai_analyse(sentence);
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
    auto a = analyser_for(fake);
    const std::vector<std::string> sentences = {"第一句话，包含ASCII字符abc和数字123。", "第二句：全角标点“引号”（括号）！",
                                                "Third sentence, plain ASCII."};
    for (const auto& s : sentences) a->ai_analyse(s);
    EXPECT_EQ(fake.token_requests(), 1);
    const auto got = fake.ecnet_requests();
    ASSERT_EQ(got.size(), sentences.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, sentences[i]);  // round trip through GBK
        EXPECT_EQ(got[i].charset, "");
        EXPECT_EQ(got[i].token, FakeEcnet::token);
        EXPECT_EQ(got[i].raw_body.find(sentences[0].substr(0, 6)), std::string::npos) << "body was not GBK";
    }
    EXPECT_EQ(a->failure_count(), 0u);
}

TEST(CorrectionClient, refusedKeysRecordedAndNotAskedAgain)
{
    for (const auto& [key, secret] : {std::pair{"wrong-api-key", "good-secret-key"}, std::pair{"good-api-key", "bad"}}) {
        FakeEcnet fake;
        auto a = analyser_for(fake, key, secret);
        EXPECT_FALSE(a->ai_analyse(sentence));
        EXPECT_FALSE(a->ai_analyse(sentence));
        EXPECT_TRUE(a->keys_refused());
        EXPECT_EQ(a->failure_count(), 2u);
        EXPECT_EQ(a->last_failure(), "鉴权失败：API Key或Secret Key不正确");
        EXPECT_EQ(fake.token_requests(), 1);
        EXPECT_TRUE(fake.ecnet_requests().empty());
    }
}

TEST(CorrectionClient, expiredTokenFailsTheSentenceAndIsRenewedForTheNext)
{
    FakeEcnet fake;
    fake.script(sentence, Answer{.kind = Answer::Kind::error_code, .code = 111, .msg = "Access token expired"});
    auto a = analyser_for(fake);
    EXPECT_FALSE(a->ai_analyse(sentence));
    EXPECT_NE(a->last_failure().find("鉴权失败"), std::string::npos);
    EXPECT_FALSE(a->ai_analyse("另外一个句子也需要检查一下。"));
    EXPECT_EQ(fake.token_requests(), 2);
    EXPECT_EQ(fake.ecnet_requests().size(), 2u);  // no sentence was sent twice
}

TEST(CorrectionClient, charactersGbkLacksAreSubstitutedAndNoted)
{
    FakeEcnet fake;
    auto a = analyser_for(fake);
    a->ai_analyse("表情符号\U0001F600出现在句子中间。");
    ASSERT_EQ(fake.ecnet_requests().size(), 1u);
    EXPECT_EQ(fake.ecnet_requests()[0].text, "表情符号?出现在句子中间。");
    EXPECT_EQ(a->substituted_count(), 1u);
}

TEST(CorrectionClient, slowReplyTimesOutAndRefusedConnectionFails)
{
    FakeEcnet fake;
    fake.script(sentence, Answer{.kind = Answer::Kind::slow, .delay = std::chrono::milliseconds(1500)});
    analysis::EcnetClient client("good-api-key", "good-secret-key", fake.base(),
                                 platform::make_curl_transport({.connect_ms = 1000, .total_ms = 400}));
    auto slow = client.ecnet(sentence);
    EXPECT_FALSE(slow);
    EXPECT_EQ(slow.failure, analysis::FailureKind::network);
    EXPECT_EQ(slow.reason, "网络错误：连接超时");

    fake.stop();
    auto refused = client.ecnet("别的句子。");
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.reason.find("网络错误"), std::string::npos);
}

TEST(CorrectionClient, noSecretInAnyReason)
{
    const std::string api_key = "AKsecretish-api-key-987";
    const std::string secret = "SKvery-secret-value-654";
    FakeEcnet fake(api_key, secret);
    std::vector<std::string> reasons;
    for (auto kind : {Answer::Kind::http_500, Answer::Kind::malformed_json, Answer::Kind::invalid_gbk,
                      Answer::Kind::no_item}) {
        fake.script(sentence, Answer{.kind = kind});
        analysis::EcnetClient client(api_key, secret, fake.base(), platform::make_curl_transport());
        reasons.push_back(client.ecnet(sentence).reason);
    }
    fake.stop();
    analysis::EcnetClient offline(api_key, secret, fake.base(), platform::make_curl_transport());
    reasons.push_back(offline.ecnet(sentence).reason);
    analysis::EcnetClient wrong(api_key, "wrong", "http://127.0.0.1:1", platform::make_curl_transport());
    reasons.push_back(wrong.ecnet(sentence).reason);
    for (const auto& r : reasons) {
        EXPECT_FALSE(r.empty());
        for (const std::string& secret_text : {api_key, secret, std::string(FakeEcnet::token), std::string("access_token")})
            EXPECT_EQ(r.find(secret_text), std::string::npos) << r;
    }
}
