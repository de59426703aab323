// The reviewed copy: findings as tracked changes and comments in a copy of the checked document, read back
// as "accept all" and "reject all" would show it.
#include "analysis/review.h"
#include "docx/docx_reader.h"
#include "docx/docx_review.h"
#include "docx/zip_reader.h"
#include "fixtures/docx_builder.h"
#include "fixtures/tracked_changes.h"
#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using analysis::CorrectionReply;
using analysis::PlacedFinding;

namespace {

// Every reviewed copy below is marked with this author. Its first field is what insertions carry
// in w:author, as the formatting test checks.
const platform::ReviewAuthor author{"澄文匣", "澄", "2026-12-15T08:00:00Z"};

// A stretch of a sentence the service judged wrong: its text (found in the sentence from `at` on) and the
// correction it gave, if any.
struct Frag {
    std::string wrong;
    std::string right;
    // Where the search for wrong starts, so a later repeat of the same text can be chosen. 0 takes
    // the first occurrence.
    std::size_t at = 0;
};

// Fragment offsets count GBK bytes, so lengths are measured after encoding. For example, 我们 is 4
// bytes in GBK against 6 in UTF-8.
std::int64_t gbk_size(const std::string& text)
{
    return static_cast<std::int64_t>(platform::gbk_encode(text).bytes.size());
}

// Finds each stretch in the UTF-8 sentence, then converts the prefix and the stretch to GBK
// lengths. For agreed and 一至, the prefix 我们 gives begin 4 and end 8. An empty query makes
// correct_query the sentence.
CorrectionReply reply_for(const std::string& sentence, const std::vector<Frag>& frags, std::string query = "")
{
    CorrectionReply r;
    r.text = sentence;
    for (const Frag& f : frags) {
        const std::size_t at = sentence.find(f.wrong, f.at);
        EXPECT_NE(at, std::string::npos) << f.wrong;
        const std::int64_t begin = gbk_size(sentence.substr(0, at));
        r.item.vec_fragment.push_back({begin, begin + gbk_size(f.wrong), f.wrong, f.right});
    }
    r.item.correct_query = query.empty() ? sentence : query;
    return r;
}

// Returns the name after the prefix, so elements match whatever namespace prefix the part uses.
std::string local(const pugi::xml_node& n)
{
    const char* colon = std::strchr(n.name(), ':');
    return colon ? colon + 1 : n.name();
}

// Returns the paragraph texts, or none after a recorded failure.
std::vector<std::string> texts(const platform::Result<platform::Document>& doc)
{
    std::vector<std::string> out;
    EXPECT_TRUE(doc) << doc.message();
    if (doc)
        for (const auto& p : doc->paragraphs) out.push_back(p.text);
    return out;
}

// What Word would show after "accept all" and "reject all", and the comments' texts.
struct Views {
    std::vector<std::string> accepted;
    std::vector<std::string> rejected;
    std::vector<std::string> comments;
};

// The accepted view is the body part as the reader parses it, and the rejected view parses
// fixtures::rejected_xml of that same part. Comments are sorted, so their order in the part does
// not matter.
Views views_of(const std::string& package)
{
    Views v;
    auto parts = fixtures::parts_of(package);
    v.accepted = texts(platform::parse_docx_xml(parts["word/document.xml"], ""));
    v.rejected = texts(platform::parse_docx_xml(fixtures::rejected_xml(parts["word/document.xml"]), ""));
    pugi::xml_document comments;
    if (parts.count("word/comments.xml") && comments.load_string(parts["word/comments.xml"].c_str()))
        for (auto c : comments.document_element().children()) {
            std::string text;
            // Each comment paragraph contributes only the text of its first run's first w:t, and
            // the paragraphs are joined by line breaks.
            for (auto p : c.children())
                text += (text.empty() ? "" : "\n") + std::string(p.child("w:r").child("w:t").text().get());
            // Only children whose local name is comment are kept.
            if (local(c) == "comment") v.comments.push_back(text);
        }
    std::sort(v.comments.begin(), v.comments.end());
    return v;
}

// Every comment anchored, referenced and present in the comments part once; every id used once.
void expect_well_formed_annotations(const std::string& package)
{
    auto parts = fixtures::parts_of(package);
    pugi::xml_document doc, comments;
    ASSERT_TRUE(doc.load_string(parts["word/document.xml"].c_str()));
    std::map<std::string, std::multiset<std::string>> ids;  // element kind -> ids
    // Walks the whole body part and files each w:id value by element kind. A missing attribute is
    // filed as an empty string.
    struct Collect : pugi::xml_tree_walker {
        std::map<std::string, std::multiset<std::string>>* ids;
        bool for_each(pugi::xml_node& n) override
        {
            const std::string name = local(n);
            if (name == "ins" || name == "del" || name == "commentRangeStart" || name == "commentRangeEnd" ||
                name == "commentReference")
                (*ids)[name].insert(n.attribute("w:id").value());
            return true;
        }
    } collect;
    collect.ids = &ids;
    doc.traverse(collect);
    // Starts, ends and references must carry the same multiset of ids, so every anchored range is
    // closed and referenced.
    EXPECT_EQ(ids["commentRangeStart"], ids["commentRangeEnd"]);
    EXPECT_EQ(ids["commentRangeStart"], ids["commentReference"]);
    std::multiset<std::string> in_part;
    if (parts.count("word/comments.xml")) {
        ASSERT_TRUE(comments.load_string(parts["word/comments.xml"].c_str()));
        for (auto c : comments.document_element().children()) in_part.insert(c.attribute("w:id").value());
    }
    // The comments part must hold exactly those ids, each as many times as it is anchored.
    EXPECT_EQ(ids["commentRangeStart"], in_part);
    std::multiset<std::string> all;
    // Insertions, deletions and comments share one pool of ids, and no value may appear twice
    // across them.
    for (const char* kind : {"ins", "del", "commentRangeStart"}) all.insert(ids[kind].begin(), ids[kind].end());
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size()) << "an id used twice";
}

// Findings by sentence text; a sentence found more than once gets the same finding each time.
struct Finding {
    std::string sentence;
    std::vector<Frag> frags;
    std::string query;
    // Passed as the third PlacedFinding field. In the cases, true puts the comment on the
    // paragraph and makes no change.
    bool substituted = false;
};

std::vector<PlacedFinding> place(const std::string& package, const std::vector<Finding>& findings)
{
    const auto doc = platform::open_docx_bytes(package);
    EXPECT_TRUE(doc);
    std::vector<PlacedFinding> placed;
    // Each checkable sentence is matched against every finding by text. A sentence that occurs
    // twice is therefore placed twice with the same reply.
    for (const auto& s : analysis::checkable_sentences(*doc, false))
        for (const auto& f : findings)
            if (f.sentence == s.text) placed.push_back({s, reply_for(f.sentence, f.frags, f.query), f.substituted});
    return placed;
}

std::string reviewed(const std::string& package, const std::vector<PlacedFinding>& placed,
                     platform::ReviewCounts& counts)
{
    std::vector<platform::ReviewMark> marks;
    // Marks from all findings go into one list for a single reviewed_package call. That lets close
    // marks from different sentences combine into one change.
    for (const auto& f : placed) {
        auto more = analysis::review_marks(f);
        marks.insert(marks.end(), more.begin(), more.end());
    }
    auto copy = platform::reviewed_package(package, marks, author, counts);
    EXPECT_TRUE(copy) << copy.message();
    return copy ? *copy : std::string();
}

struct Case {
    const char* name;
    std::string body;
    std::vector<Finding> findings;
    std::vector<std::string> accepted;  // the paragraphs after "accept all"
    std::vector<std::string> comments;
    // Of these counts, only changes, comments_only and on_paragraph are compared.
    platform::ReviewCounts counts;
};

std::string run(const std::string& text, const std::string& props = "")
{
    // xml:space="preserve" keeps any leading or trailing spaces in the text.
    return "<w:r>" + (props.empty() ? "" : "<w:rPr>" + props + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r>";
}
std::string p(const std::string& runs)
{
    return "<w:p>" + runs + "</w:p>";
}

const std::string agreed = "我们一至同意这个方案的全部内容。";
const std::string agreed_fixed = "我们一致同意这个方案的全部内容。";
// The comment for one finding gives the wrong and suggested stretches, then the whole-sentence
// line. When a sentence has several findings, they are numbered （1）, （2）…, and only the first
// carries the whole-sentence line.
const std::string note_agreed = "错误：一至 → 建议：一致\n整句建议：" + agreed_fixed;

// A tab in the sentence shows as a space in the whole-sentence line. An empty suggestion is taken
// from the whole-sentence query when that query gives it; when it does not, the finding becomes a
// comment only. Findings that cannot be pinned to the text get a paragraph comment and no change.
// These are substituted characters, a stop the sentence has but the paragraph lacks, text inside
// an existing insertion, and text across a field.
const Case cases[] = {
    {"plainParagraph",
     p(run(agreed)),
     {{agreed, {{"一至", "一致"}}, agreed_fixed}},
     {agreed_fixed},
     {note_agreed},
     {1, 0, 0, 0}},
    {"acrossRunsWithDifferentFormatting",
     p(run("我们一", "<w:b/>") + run("至同意这个方案的全部内容。", "<w:i/>")),
     {{agreed, {{"一至", "一致"}}, agreed_fixed}},
     {agreed_fixed},
     {note_agreed},
     {1, 0, 0, 0}},
    {"insideAHyperlink",
     p(run("我们") + "<w:hyperlink w:anchor=\"x\">" + run("一至同意") + "</w:hyperlink>" + run("这个方案的全部内容。")),
     {{agreed, {{"一至", "一致"}}, agreed_fixed}},
     {agreed_fixed},
     {note_agreed},
     {1, 0, 0, 0}},
    {"inATableCell",
     "<w:tbl><w:tr><w:tc>" + p(run(agreed)) + "</w:tc></w:tr></w:tbl>",
     {{agreed, {{"一至", "一致"}}, agreed_fixed}},
     {agreed_fixed},
     {note_agreed},
     {1, 0, 0, 0}},
    {"afterATab",
     p("<w:r><w:t>第一条</w:t><w:tab/><w:t>" + agreed + "</w:t></w:r>"),
     {{"第一条\t" + agreed, {{"一至", "一致"}}, "第一条\t" + agreed_fixed}},
     {"第一条\t" + agreed_fixed},
     {"错误：一至 → 建议：一致\n整句建议：第一条 " + agreed_fixed},
     {1, 0, 0, 0}},
    {"twoFindingsInOneSentence",
     p(run("我们一至同意这个防案的全部内容。")),
     {{"我们一至同意这个防案的全部内容。", {{"一至", "一致"}, {"防案", "方案"}}, agreed_fixed}},
     {agreed_fixed},
     {"（1）错误：一至 → 建议：一致\n整句建议：" + agreed_fixed + "\n（2）错误：防案 → 建议：方案"},
     {2, 0, 0, 0}},
    {"findingsOfOneSentenceOnBothSidesOfATabStayApart",
     p("<w:r><w:t>第一条</w:t><w:tab/><w:t>" + agreed + "</w:t></w:r>"),
     {{"第一条\t" + agreed, {{"第一条", "第二条"}, {"一至", "一致"}}, "第二条\t" + agreed_fixed}},
     {"第二条\t" + agreed_fixed},
     {"（1）错误：第一条 → 建议：第二条\n整句建议：第二条 " + agreed_fixed + "\n（2）错误：一至 → 建议：一致"},
     {2, 0, 0, 0}},
    {"closeFindingsOfTwoSentencesShareOneChange",
     p(run("这个方案我们一至同意。大家也都一至认为这个方案很好。")),
     {{"这个方案我们一至同意。", {{"一至", "一致"}}, "这个方案我们一致同意。"},
      {"大家也都一至认为这个方案很好。", {{"一至", "一致"}}, "大家也都一致认为这个方案很好。"}},
     {"这个方案我们一致同意。大家也都一致认为这个方案很好。"},
     {"（1）错误：一至 → 建议：一致\n整句建议：这个方案我们一致同意。\n（2）错误：一至 → 建议：一致\n"
      "整句建议：大家也都一致认为这个方案很好。"},
     {2, 0, 0, 0}},
    {"pastTenChangesInAParagraphTheRestAreOnlyListed",
     p(run([] {
         std::string twelve;
         for (int k = 0; k < 12; ++k) twelve += agreed;
         return twelve;
     }())),
     {{agreed, {{"一至", "一致"}}, agreed_fixed}},
     {[] {
         std::string text;
         // The first ten copies are changed, and the eleventh and twelfth stay as written.
         for (int k = 0; k < 12; ++k) text += k < 10 ? agreed_fixed : agreed;
         return text;
     }()},
     {[] {
         // One comment for the paragraph: the ten changes, then the two only listed.
         std::string all = "（1）" + note_agreed;
         // Findings two to twelve follow by number without whole-sentence lines. The closing note
         // then names 11 to 12 as only listed.
         for (int k = 2; k <= 12; ++k) all += "\n（" + std::to_string(k) + "）错误：一至 → 建议：一致";
         return all + "\n（本段已作 10 处修订，第11至12处只在此列出，原文未改）";
     }()},
     {10, 0, 2, 0}},
    {"theSameSentenceTwice",
     p(run(agreed)) + p(run("中间的段落写得很好，没有任何问题。")) + p(run(agreed)),
     {{agreed, {{"一至", "一致"}}, agreed_fixed}},
     {agreed_fixed, "中间的段落写得很好，没有任何问题。", agreed_fixed},
     {note_agreed, note_agreed},
     {2, 0, 0, 0}},
    {"onlyTheDifferingCharactersChange",
     p(run("他是一个有休的学生，大家都很喜欢他。")),
     {{"他是一个有休的学生，大家都很喜欢他。", {{"个有休", "个优秀"}}, "他是一个优秀的学生，大家都很喜欢他。"}},
     {"他是一个优秀的学生，大家都很喜欢他。"},
     {"错误：个有休 → 建议：个优秀\n整句建议：他是一个优秀的学生，大家都很喜欢他。"},
     {1, 0, 0, 0}},
    {"correctionWorkedOutFromTheWholeSentence",
     p(run(agreed)),
     {{agreed, {{"一至", ""}}, agreed_fixed}},
     {agreed_fixed},
     {note_agreed},
     {1, 0, 0, 0}},
    {"noCorrectionAvailable",
     p(run(agreed)),
     {{agreed, {{"一至", ""}}, "完全不同的一句话。"}},
     {agreed},
     {"错误：一至（没有给出改法）\n整句建议：完全不同的一句话。"},
     {0, 1, 0, 0}},
    {"anInsertion",
     p(run("我们同意这个方案的全部内容。")),
     {{"我们同意这个方案的全部内容。", {{"们同", "们都同"}}, "我们都同意这个方案的全部内容。"}},
     {"我们都同意这个方案的全部内容。"},
     {"错误：们同 → 建议：们都同\n整句建议：我们都同意这个方案的全部内容。"},
     {1, 0, 0, 0}},
    {"substitutedCharactersGoOnTheParagraph",
     p(run(agreed)),
     {{agreed, {{"一至", "一致"}}, agreed_fixed, true}},
     {agreed},
     {note_agreed + "\n（未能在原文中准确标出这一处，批注加在所在段落上）"},
     {0, 0, 1, 0}},
    {"theAppendedStopGoesOnTheParagraph",
     p(run("我们一至同意这个方案的全部内容")),
     {{agreed, {{"容。", "容！"}}, "我们一至同意这个方案的全部内容！"}},
     {"我们一至同意这个方案的全部内容"},
     {"错误：容。 → "
      "建议：容！\n整句建议：我们一至同意这个方案的全部内容！\n（未能在原文中准确标出这一处，批注加在所在段落上）"},
     {0, 0, 1, 0}},
    {"insideAnExistingInsertion",
     p(run("我们") + R"(<w:ins w:id="7" w:author="甲" w:date="2026-01-01T00:00:00Z">)" + run("一至") + "</w:ins>" +
       run("同意这个方案的全部内容。")),
     {{agreed, {{"一至", "一致"}}, agreed_fixed}},
     {agreed},
     {note_agreed + "\n（未能在原文中准确标出这一处，批注加在所在段落上）"},
     {0, 0, 1, 0}},
    {"acrossAField",
     p(run("我们一") +
       R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>)"
       R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)" +
       run("至") + R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)" + run("同意这个方案的全部内容。")),
     {{agreed, {{"一至", "亦致"}}, "我们亦致同意这个方案的全部内容。"}},
     {agreed},
     {"错误：一至 → "
      "建议：亦致\n整句建议：我们亦致同意这个方案的全部内容。\n（未能在原文中准确标出这一处，批注加在所在段落上）"},
     {0, 0, 1, 0}},
};

class ReviewCopy : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(ReviewCopy, acceptAllCorrectsRejectAllRestoresAndCommentsSayWhy)
{
    const Case& c = GetParam();
    const std::string original = fixtures::make_docx(c.body);
    platform::ReviewCounts counts;
    // Places the findings on the original, then builds the reviewed copy from their marks.
    const std::string copy = reviewed(original, place(original, c.findings), counts);
    ASSERT_FALSE(copy.empty());
    const Views v = views_of(copy);
    EXPECT_EQ(v.accepted, c.accepted);
    // Rejecting every change must give back the original's own rejected view.
    EXPECT_EQ(v.rejected, views_of(original).rejected);
    std::vector<std::string> comments = c.comments;
    std::sort(comments.begin(), comments.end());
    EXPECT_EQ(v.comments, comments);
    EXPECT_EQ(counts.changes, c.counts.changes);
    EXPECT_EQ(counts.comments_only, c.counts.comments_only);
    EXPECT_EQ(counts.on_paragraph, c.counts.on_paragraph);
    expect_well_formed_annotations(copy);

    // Nothing else of the package changes.
    auto before = fixtures::parts_of(original);
    auto after = fixtures::parts_of(copy);
    for (const auto& [name, data] : before) {
        // The body, content types and document relationships are expected to change when marks and
        // a comments part are added. Every other part must match byte for byte.
        if (name == "word/document.xml" || name == "[Content_Types].xml" || name == "word/_rels/document.xml.rels")
            continue;
        EXPECT_EQ(after[name], data) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReviewCopy, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReviewCopyFormatting, bothSidesOfAStretchKeepTheirRunProperties)
{
    const std::string original =
        fixtures::make_docx(p(run("我们一", "<w:b/>") + run("至同意这个方案的全部内容。", "<w:i/>")));
    platform::ReviewCounts counts;
    // Both characters change, so the deletion spans both runs.
    const std::string copy = reviewed(original, place(original, {{agreed, {{"一至", "亦致"}}}}), counts);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(fixtures::parts_of(copy)["word/document.xml"].c_str()));
    auto text_with = [&](const char* xpath) {
        std::string out;
        for (auto n : doc.select_nodes(xpath)) out += n.node().text().get();
        return out;
    };
    // Bold text outside insertions is still 我们, so the first run was split where the stretch
    // begins.
    EXPECT_EQ(text_with("//w:r[w:rPr/w:b and not(ancestor::w:ins)]/w:t"), "我们");
    EXPECT_EQ(text_with("//w:r[w:rPr/w:b]/w:delText"), "一");
    EXPECT_EQ(text_with("//w:r[w:rPr/w:i]/w:delText"), "至");
    EXPECT_EQ(text_with("//w:r[w:rPr/w:i]/w:t"), "同意这个方案的全部内容。");
    EXPECT_EQ(text_with("//w:ins/w:r[w:rPr/w:b]/w:t"), "亦致");  // formatted like the first character it replaces
    EXPECT_STREQ(doc.select_node("//w:ins").node().attribute("w:author").value(), "澄文匣");
}

TEST(ReviewCopyFormatting, findingsSharingOneChangeKeepEveryRunsFormattingOnTheDeletedSide)
{
    const std::string wrong = "我们一至同意这个防案的全部内容。";
    const std::string original = fixtures::make_docx(
        p(run("我们一", "<w:b/>") + run("至同意", "<w:i/>") + run("这个", "<w:u w:val=\"single\"/>") +
          run("防案的全部内容。")));
    platform::ReviewCounts counts;
    const std::string copy =
        reviewed(original, place(original, {{wrong, {{"一至", "一致"}, {"防案", "方案"}}, agreed_fixed}}), counts);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(fixtures::parts_of(copy)["word/document.xml"].c_str()));
    auto text_with = [&](const char* xpath) {
        std::string out;
        for (auto n : doc.select_nodes(xpath)) out += n.node().text().get();
        return out;
    };
    // One deletion from 至 to 防 with each run's own formatting, one insertion, one comment.
    EXPECT_EQ(doc.select_nodes("//w:del").size(), 1u);
    EXPECT_EQ(doc.select_nodes("//w:ins").size(), 1u);
    EXPECT_EQ(doc.select_nodes("//w:commentReference").size(), 1u);
    // The findings 一至→一致 and 防案→方案 keep their shared characters 一 and 案. One change therefore runs
    // from 至 to 防 across four differently formatted runs.
    EXPECT_EQ(text_with("//w:del/w:r[w:rPr/w:i]/w:delText"), "至同意");
    EXPECT_EQ(text_with("//w:del/w:r[w:rPr/w:u]/w:delText"), "这个");
    EXPECT_EQ(text_with("//w:del/w:r[not(w:rPr)]/w:delText"), "防");
    // The insertion takes the italic formatting of its first deleted character, 至.
    EXPECT_EQ(text_with("//w:ins/w:r[w:rPr/w:i]/w:t"), "致同意这个方");
    EXPECT_EQ(text_with("//w:r[not(w:rPr) and not(ancestor::w:ins)]/w:t"), "案的全部内容。");
}

TEST(ReviewCopyLimits, pastTwoHundredCommentsOneLastCommentListsTheRestAndPastTwoThousandChangesNoneIsMade)
{
    std::string body;
    // Builds 2005 identical paragraphs, each with the same finding.
    for (int k = 0; k < 2005; ++k) body += p(run(agreed));
    const std::string original = fixtures::make_docx(body);
    platform::ReviewCounts counts;
    const std::string copy = reviewed(original, place(original, {{agreed, {{"一至", "一致"}}, agreed_fixed}}), counts);
    const Views v = views_of(copy);
    // The first 2000 paragraphs are changed. The last 5 stay as written and are counted in
    // on_paragraph.
    std::vector<std::string> accepted(2000, agreed_fixed);
    accepted.resize(2005, agreed);
    EXPECT_EQ(v.accepted, accepted) << "the changes past the comments stay, those past 2000 are not made";
    EXPECT_EQ(v.rejected, std::vector<std::string>(2005, agreed));
    EXPECT_EQ(counts.changes, 2000u);
    EXPECT_EQ(counts.on_paragraph, 5u);
    // 199 ordinary comments plus one closing comment.
    ASSERT_EQ(v.comments.size(), 200u);
    // The last comment lists paragraphs up to its length and counts the rest.
    std::string last = "（本文批注已有 199 条，以下各段的发现只在这里简要列出，修订照常）";
    // The closing comment lists 150 paragraphs starting at the 200th. Each is quoted by its first
    // 12 characters and an ellipsis.
    for (int k = 199; k < 199 + 150; ++k) last += "\n「我们一至同意这个方案的全……」\n错误：一至 → 建议：一致";
    // The rest are only counted: 2005 - 199 - 150 = 1656 findings.
    last += "\n（另有 " + std::to_string(2005 - 199 - 150) + " 处发现未在此列出，检测报告中都有；修订照常）";
    // Counted rather than read from the back, because comments are sorted by text.
    EXPECT_EQ(std::count(v.comments.begin(), v.comments.end(), last), 1) << v.comments.back().substr(0, 400);
    expect_well_formed_annotations(copy);
}

TEST(ReviewCopyComments, existingCommentsStayAndNewIdsDoNotCollide)
{
    // An existing comment with id 3, anchored around the paragraph's only run.
    const std::string body = p(R"(<w:commentRangeStart w:id="3"/>)" + run(agreed) +
                               R"(<w:commentRangeEnd w:id="3"/><w:r><w:commentReference w:id="3"/></w:r>)");
    const std::string comments =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:comments xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        R"(<w:comment w:id="3" w:author="乙"><w:p><w:r><w:t>原有的批注</w:t></w:r></w:p></w:comment></w:comments>)";
    std::string rels = fixtures::document_rels();
    // The existing comments part is declared in the body's relationships as rId9.
    rels.insert(
        rels.find("</Relationships>"),
        R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml"/>)");
    auto parts = fixtures::parts_of(fixtures::make_docx(body));
    parts["word/_rels/document.xml.rels"] = rels;
    parts["word/comments.xml"] = comments;
    std::vector<fixtures::Part> list;
    for (auto& [name, data] : parts) list.push_back({name, data});
    const std::string original = fixtures::make_zip(list);

    platform::ReviewCounts counts;
    const std::string copy = reviewed(original, place(original, {{agreed, {{"一至", "一致"}}, agreed_fixed}}), counts);
    const Views v = views_of(copy);
    EXPECT_EQ(v.comments, (std::vector<std::string>{"原有的批注", note_agreed}));  // sorted: 原 before 错
    EXPECT_EQ(v.accepted, std::vector<std::string>{agreed_fixed});
    expect_well_formed_annotations(copy);
    // The relationships part is unchanged, so the new comment went into the existing comments
    // part.
    EXPECT_EQ(fixtures::parts_of(copy)["word/_rels/document.xml.rels"], rels) << "a second comments part was added";
}

TEST(ReviewCopyFile, writtenAtomicallyBesideTheReportAndOpensInLibreOffice)
{
    fixtures::TempDir dir;
    const std::string input = (dir / u8"项目总结报告初稿.docx").string();
    const std::string original = fixtures::make_docx(p(run(agreed)) + p(run("第二段写得很好，没有任何问题。")));
    fixtures::write_file(input, original);
    // The copy's path is the input's stem with _校对 appended, inside the given folder.
    EXPECT_EQ(fixtures::u8path(analysis::review_copy_path_for(input, (dir / u8"分析结果").string())),
              dir / u8"分析结果" / u8"项目总结报告初稿_校对.docx");
    fs::create_directories(dir / u8"分析结果");
    const std::string copy = (dir / u8"分析结果" / u8"项目总结报告初稿_校对.docx").string();
    const auto counts =
        analysis::write_review_copy(original, copy, place(original, {{agreed, {{"一至", "一致"}}, agreed_fixed}}), author);
    ASSERT_TRUE(counts) << counts.message();
    // The copy is written to its own path, and the input keeps its bytes.
    EXPECT_EQ(fixtures::read_file(input), original) << "the checked document was written";

#ifdef _WIN32
    GTEST_SKIP() << "LibreOffice is run on Linux only";
#endif
    if (std::system("command -v soffice > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed; make test installs libreoffice-writer";
    // LibreOffice reads the copy and writes it out again as a Word document: the changes and the comment
    // must have survived the round trip.
    const std::string cmd = "cd '" + dir.path().string() + "' && HOME='" + dir.path().string() +
                            "' soffice --headless --norestore --convert-to docx:\"MS Word 2007 XML\" --outdir out '" +
                            copy + "' > /dev/null 2>&1";
    // Runs from the temporary folder with HOME pointed there, so soffice keeps its profile inside
    // it.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string round_trip = fixtures::read_file(dir / "out" / u8"项目总结报告初稿_校对.docx");
    const Views v = views_of(round_trip);
    EXPECT_EQ(v.accepted, (std::vector<std::string>{agreed_fixed, "第二段写得很好，没有任何问题。"}));
    EXPECT_EQ(v.rejected, (std::vector<std::string>{agreed, "第二段写得很好，没有任何问题。"}));
    ASSERT_EQ(v.comments.size(), 1u);
    // Only the finding's own line is looked for, because the round trip may alter the rest of the
    // comment.
    EXPECT_NE(v.comments[0].find("错误：一至 → 建议：一致"), std::string::npos) << v.comments[0];
}
