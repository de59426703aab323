// Putting answers together: known words taken out of any checker's findings, and the service's reply merged
// with the built-in checker's.
#include "analysis/engines.h"

#include <gtest/gtest.h>

using analysis::CorrectionReply;
using analysis::ErrorFragment;

namespace {

// 请联系澄文盒公司按装设备。 in GBK: 请联系 [0,6) 澄文盒 [6,12) 公司 [12,16) 按装 [16,20) 设备 [20,24) 。 [24,26)
const std::string sentence = "请联系澄文盒公司按装设备。";

// Builds a reply for the fixed sentence with the given fragments and correct_query, which defaults
// to empty.
CorrectionReply reply_with(std::vector<ErrorFragment> fragments, const std::string& correct_query = "")
{
    CorrectionReply r;
    r.text = sentence;
    r.item.vec_fragment = std::move(fragments);
    r.item.correct_query = correct_query;
    return r;
}

// Byte offsets follow the GBK layout above: company covers [6,12) and install covers [16,20).
const ErrorFragment company{6, 12, "澄文盒", "澄文匣"};
const ErrorFragment install{16, 20, "按装", "安装"};

// Collects the fragments' byte ranges in order, for comparison.
std::vector<std::pair<std::int64_t, std::int64_t>> ranges(const CorrectionReply& r)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& f : r.item.vec_fragment) out.emplace_back(f.begin_pos, f.end_pos);
    return out;
}

}  // namespace

TEST(KnownWords, fragmentsOverlappingAKnownWordAreDroppedAndTheCorrectionFollows)
{
    // 澄文盒公司 spans [6,16) and overlaps company, so only install remains. correct_query undoes the
    // dropped correction (澄文匣 back to 澄文盒) and keeps 安装.
    const analysis::KnownWords known({"澄文盒公司", "设备厂"});
    CorrectionReply r = reply_with({company, install}, "请联系澄文匣公司安装设备。");
    known.drop_known(r);
    EXPECT_EQ(ranges(r), (std::vector<std::pair<std::int64_t, std::int64_t>>{{16, 20}}));
    EXPECT_EQ(r.item.correct_query, "请联系澄文盒公司安装设备。");

    // Touching a known word is not overlapping it: 按装 ends where 设备 begins.
    const analysis::KnownWords neighbour({"设备"});
    CorrectionReply kept = reply_with({install}, "请联系澄文盒公司安装设备。");
    neighbour.drop_known(kept);
    // [16,20) ends at 20, where 设备 begins. Sharing only a boundary is not overlapping, so the
    // fragment stays.
    EXPECT_EQ(ranges(kept).size(), 1u);
    EXPECT_EQ(kept.item.correct_query, "请联系澄文盒公司安装设备。");
}

TEST(KnownWords, aReplyLeftWithoutFragmentsReadsAsItsText)
{
    const analysis::KnownWords known({"澄文盒", "按装"});
    CorrectionReply r = reply_with({company, install}, "请联系澄文匣公司安装设备。");
    known.drop_known(r);
    EXPECT_TRUE(r.item.vec_fragment.empty());
    // With every fragment dropped, correct_query is the original sentence.
    EXPECT_EQ(r.item.correct_query, sentence);
}

TEST(MergeReplies, noDuplicatesTheServiceWinsOverlapsAndFragmentsInTextOrder)
{
    const CorrectionReply service = reply_with({install}, "请联系澄文盒公司安装设备。");
    // [18,22) crosses install's [16,20). The service holds that range, so this local fragment is
    // dropped.
    const ErrorFragment overlapping{18, 22, "装设", "装上"};
    const CorrectionReply local = reply_with({company, install, overlapping});
    const CorrectionReply merged = analysis::merge_replies(service, local);
    // company comes only from the built-in checker and is added; install appears once.
    EXPECT_EQ(ranges(merged), (std::vector<std::pair<std::int64_t, std::int64_t>>{{6, 12}, {16, 20}}));
    EXPECT_EQ(merged.item.vec_fragment[1].correct_frag, "安装");
    // correct_query combines both corrections: 澄文匣 from the built-in checker and 安装 from the
    // service.
    EXPECT_EQ(merged.item.correct_query, "请联系澄文匣公司安装设备。");

    // Texts that disagree: the built-in checker's offsets cannot be placed, the service's reply stands.
    CorrectionReply other = local;
    // With a different text, none of the built-in checker's offsets are used.
    other.text = "另一句完全不同的话。";
    EXPECT_EQ(ranges(analysis::merge_replies(service, other)), ranges(service));
}

TEST(MergeReplies, theBuiltInCheckersLongerTextIsKeptWhenItShowsADoubledMark)
{
    CorrectionReply service = reply_with({install}, "请联系澄文盒公司安装设备。");
    CorrectionReply local;
    local.text = sentence + "。";
    // The longer text is 28 bytes, and [24,28) covers the doubled "。。".
    local.item.vec_fragment = {{24, 28, "。。", "。"}};
    const CorrectionReply merged = analysis::merge_replies(service, local);
    EXPECT_EQ(merged.text, sentence + "。");
    EXPECT_EQ(ranges(merged), (std::vector<std::pair<std::int64_t, std::int64_t>>{{16, 20}, {24, 28}}));
    // Applying "。。" to "。" on the longer text gives back the service's corrected sentence.
    EXPECT_EQ(merged.item.correct_query, "请联系澄文盒公司安装设备。");
}
