// The packages the writers make must open: relationships to nothing, ids at the top of their range, characters
// XML cannot carry, and thousands of stretches that cannot be marked exactly.
#include "docx/docx_report.h"
#include "docx/docx_review.h"
#include "docx/zip_reader.h"
#include "fixtures/docx_builder.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::Status;

namespace {

// The author passed to every reviewed_package call here except the one in WrittenText, which
// builds its own author with forbidden characters appended.
const platform::ReviewAuthor author{"澄文匣", "澄", "2026-12-15T08:00:00Z"};
// The paragraph text that change() edits. Counting code points from zero, 我 is 0, 们 1, 一 2 and 至
// 3, so the mistaken 至 sits at offset 3.
const std::string sentence = "我们一至同意这个方案的全部内容。";
const char* const comments_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";

// Zips the parts in the map's key order, so a test can edit, add or erase any part of a fixture
// package and repack it.
std::string package_of(const std::map<std::string, std::string>& parts)
{
    std::vector<fixtures::Part> list;
    for (const auto& [name, data] : parts) list.push_back({name, data});
    return fixtures::make_zip(list);
}

std::string para(const std::string& text)
{
    // text is concatenated raw, so it must already be valid escaped XML.
    return R"(<w:p><w:r><w:t xml:space="preserve">)" + text + "</w:t></w:r></w:p>";
}

// A tracked change of 一至 → 一致 in paragraph `paragraph` holding `sentence`.
platform::ReviewMark change(std::size_t paragraph = 0)
{
    platform::ReviewMark m;
    m.paragraph = paragraph;
    // Offsets count code points with end exclusive: begin 3 and end 4 cover exactly 至 in sentence,
    // and expected gives the text found there.
    m.begin = 3;
    m.end = 4;
    m.expected = "至";
    m.replacement = "致";
    // A single comment line; UnplacedMarks expects it listed first, as （1）.
    m.comment = {"错误：一至 → 建议：一致"};
    return m;
}

// A mark that goes on its whole paragraph.
platform::ReviewMark unplaced(std::size_t paragraph, const std::string& line)
{
    platform::ReviewMark m;
    m.paragraph = paragraph;
    m.whole_paragraph = true;
    // Two comment lines: the finding, then a line every such mark shares, which UnplacedMarks
    // expects to be printed only once per paragraph.
    m.comment = {line, "整句建议：……"};
    // UnplacedMarks expects this note once, at the end of the gathered comment.
    m.unplaced_note = "（未能在原文中准确标出）";
    return m;
}

// Runs reviewed_package and reports a failure as a non-fatal expectation. On failure it returns an
// empty string, so the caller's later checks fail on missing parts instead of dereferencing an
// empty result.
std::string reviewed(const std::string& package, const std::vector<platform::ReviewMark>& marks,
                     platform::ReviewCounts* counts_out = nullptr)
{
    platform::ReviewCounts counts;
    auto copy = platform::reviewed_package(package, marks, author, counts);
    EXPECT_TRUE(copy) << copy.message();
    if (counts_out) *counts_out = counts;
    return copy ? *copy : std::string();
}

// The relationships of the main part: type → targets.
std::multimap<std::string, std::string> relationships(const std::string& rels_xml)
{
    // A multimap, so a type named by several relationships keeps every target, and count() shows
    // duplicates.
    std::multimap<std::string, std::string> out;
    pugi::xml_document rels;
    EXPECT_TRUE(rels.load_string(rels_xml.c_str()));
    for (auto r : rels.document_element().children("Relationship"))
        out.emplace(r.attribute("Type").value(), r.attribute("Target").value());
    return out;
}

std::multiset<std::string> overrides(const std::string& types_xml)
{
    // A multiset, so a part that is overridden twice counts 2.
    std::multiset<std::string> out;
    pugi::xml_document types;
    EXPECT_TRUE(types.load_string(types_xml.c_str()));
    for (auto o : types.document_element().children("Override")) out.insert(o.attribute("PartName").value());
    return out;
}

bool have_soffice()
{
#ifdef _WIN32
    return false;  // LibreOffice is run on Linux only
#else
    // command -v exits 0 only when soffice is found on the PATH; its output is discarded.
    return std::system("command -v soffice > /dev/null 2>&1") == 0;
#endif
}

// Whether LibreOffice converts the package to text, and the text it gives.
bool libreoffice_reads(const std::string& package, std::string& text)
{
    // One profile for the whole run: LibreOffice takes seconds to make one.
    static const fixtures::TempDir profile;
    // Each call writes into a fresh folder and points HOME there, so runs do not share a home
    // folder.
    fixtures::TempDir dir;
    fixtures::write_file(dir / "copy.docx", package);
    // timeout caps a conversion at 120 seconds; the text goes to out/copy.txt inside the fresh
    // folder.
    const std::string cmd = "cd '" + dir.path().string() + "' && HOME='" + dir.path().string() +
                            "' timeout 120 soffice --headless --norestore -env:UserInstallation=file://" +
                            profile.path().string() + " --convert-to txt:Text --outdir out copy.docx > /dev/null 2>&1";
    // A nonzero exit, including a timeout, or a missing output file counts as a refusal, and text
    // is left untouched then.
    if (std::system(cmd.c_str()) != 0 || !fs::exists(dir / "out" / "copy.txt")) return false;
    text = fixtures::read_file(dir / "out" / "copy.txt");
    return true;
}

// Every code point of a part is one XML 1.0 allows, in well-formed UTF-8.
void expect_xml_characters_only(const std::string& name, const std::string& data)
{
    bool ok = true;
    for (std::size_t i = 0; i < data.size();) {
        const std::size_t at = i;
        // next_code_point advances i past one code point and clears ok on a malformed sequence; at
        // keeps the start offset for the message.
        const char32_t cp = platform::next_code_point(data, i, &ok);
        ASSERT_TRUE(ok) << name << ": bytes that are not UTF-8 at " << at;
        // Rejects C0 controls other than tab, newline and carriage return, and also U+FFFE and
        // U+FFFF. ASSERT stops at the first bad one in the part.
        ASSERT_FALSE((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF)
            << name << ": U+" << std::hex << static_cast<unsigned>(cp) << " at " << std::dec << at;
    }
}

}  // namespace

TEST(ReviewPackageRelationships, aCommentsRelationshipToAMissingPartIsDroppedNotKeptBesideTheNewOne)
{
    // Each case adds comments relationships from targets and decides whether word/comments.xml and
    // its content-type override exist.
    struct Case {
        const char* name;
        std::vector<std::string> targets;  // comments relationships of the document; only comments.xml exists
        bool with_comments_part;
        bool with_stale_override;  // the content types name /word/comments.xml though the part is missing
    };
    const Case cases[] = {
        {"danglingOnly", {"comments.xml"}, false, true},
        {"danglingUnderAnotherName", {"notes.xml"}, false, false},
        {"danglingBesideARealOne", {"gone.xml", "comments.xml"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parts = fixtures::parts_of(fixtures::make_docx(para(sentence)));
        std::string rels = fixtures::document_rels();
        // Added relationships are numbered rId10, rId11, and so on in target order, each inserted
        // just before the closing tag.
        int n = 10;
        for (const auto& target : c.targets)
            rels.insert(rels.find("</Relationships>"), "<Relationship Id=\"rId" + std::to_string(n++) + "\" Type=\"" +
                                                           comments_type + "\" Target=\"" + target + "\"/>");
        parts["word/_rels/document.xml.rels"] = rels;
        if (c.with_comments_part)
            parts["word/comments.xml"] =
                R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:comments xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"/>)";
        // The override goes in whenever the part exists or a stale override is wanted, so
        // danglingOnly starts with an override for a part that is missing.
        if (c.with_stale_override || c.with_comments_part) {
            std::string& types = parts["[Content_Types].xml"];
            types.insert(types.find("</Types>"),
                         R"(<Override PartName="/word/comments.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"/>)");
        }
        // One change needs a comment, so the copy must carry exactly one comments relationship
        // whatever the input held.
        const std::string copy = reviewed(package_of(parts), {change()});
        auto after = fixtures::parts_of(copy);

        const auto rel = relationships(after["word/_rels/document.xml.rels"]);
        // ASSERT rather than EXPECT, because the find() on the next line needs an entry.
        ASSERT_EQ(rel.count(comments_type), 1u);
        const std::string target = rel.find(comments_type)->second;
        EXPECT_TRUE(after.count("word/" + target)) << target << " is not in the copy";
        // The styles relationship shows that the other relationships survive the rewrite.
        EXPECT_EQ(rel.count("http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles"), 1u);
        // Exactly one override must exist for the part the relationship names, so a stale override
        // is not doubled.
        EXPECT_EQ(overrides(after["[Content_Types].xml"]).count("/word/" + target), 1u);

        std::string text;
        if (have_soffice()) {
            ASSERT_TRUE(libreoffice_reads(copy, text)) << "LibreOffice refused the copy";
            // 致同意 appears only when the inserted 致 lands right before 同意 in the converted text.
            EXPECT_NE(text.find("致同意"), std::string::npos) << text;  // the insertion is there
        }
    }
}

TEST(ReviewPackageRelationships, partsThatCannotBeExtendedSoundlyMakeNoCopy)
{
    struct Case {
        const char* name;
        const char* part;
        std::string replaced_by;  // empty: the part is removed
    };
    const Case cases[] = {
        {"relationshipsNotXml", "word/_rels/document.xml.rels", "<Relationships><Relationship"},
        {"contentTypesNotXml", "[Content_Types].xml", "<Types"},
        {"noContentTypes", "[Content_Types].xml", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parts = fixtures::parts_of(fixtures::make_docx(para(sentence)));
        // An empty replaced_by erases the part; otherwise the part's content becomes the XML cut
        // short.
        if (c.replaced_by.empty())
            parts.erase(c.part);
        else
            parts[c.part] = c.replaced_by;
        platform::ReviewCounts counts;
        const auto copy = platform::reviewed_package(package_of(parts), {change()}, author, counts);
        // No copy at all: the status is review_package_damaged and the message names 校对稿.
        ASSERT_FALSE(copy);
        EXPECT_EQ(copy.status(), Status::review_package_damaged);
        EXPECT_NE(copy.message().find("校对稿"), std::string::npos) << copy.message();
    }
}

TEST(ReviewPackageIds, newIdsStayWithin32BitsAndClearOfEveryIdInUse)
{
    // Largest ids to occupy: the largest signed 64-bit value, the largest and next-largest signed
    // 32-bit values, and one too long for 64 bits.
    const char* const largest[] = {"9223372036854775807", "2147483647", "99999999999999999999999", "2147483646"};
    for (const char* id : largest) {
        SCOPED_TRACE(id);
        // The largest id, and the smallest ones, already taken.
        const std::string body = std::string(R"(<w:p><w:bookmarkStart w:id=")") + id +
                                 R"(" w:name="a"/><w:bookmarkStart w:id="0" w:name="b"/><w:bookmarkStart w:id="1" w:name="c"/>)"
                                 R"(<w:r><w:t>)" + sentence + R"(</w:t></w:r><w:bookmarkEnd w:id="1"/><w:bookmarkEnd w:id="0"/><w:bookmarkEnd w:id=")" +
                                 id + R"("/></w:p>)" + para(sentence) + para(sentence);
        // Three changes, one per paragraph. Each is expected to yield a w:ins, a w:del and a
        // w:commentRangeStart, so nine ids.
        const std::string copy = reviewed(fixtures::make_docx(body), {change(0), change(1), change(2)});
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(fixtures::parts_of(copy)["word/document.xml"].c_str()));
        std::set<long long> ours;
        std::size_t count = 0;
        for (const char* xpath : {"//w:ins", "//w:del", "//w:commentRangeStart"})
            for (const auto& n : doc.select_nodes(xpath)) {
                const std::string value = n.node().attribute("w:id").value();
                char* end = nullptr;
                const long long v = std::strtoll(value.c_str(), &end, 10);
                // strtoll must consume the whole value, so an empty or non-numeric id fails here.
                ASSERT_TRUE(!value.empty() && *end == '\0') << value;
                // Bookmarks hold 0 and 1, so every new id must be at least 2.
                EXPECT_GE(v, 2) << "collides with a bookmark";
                EXPECT_LE(v, 2147483647LL);
                // Compared as decimal text, so the taken id is matched however large it is.
                EXPECT_NE(std::to_string(v), std::string(id));
                ours.insert(v);
                ++count;
            }
        EXPECT_EQ(count, 9u);
        // A set size equal to the count means no id repeats among the nine.
        EXPECT_EQ(ours.size(), count) << "an id used twice";
    }
}

TEST(WrittenText, codePointsXmlForbidsNeverReachAPart)
{
    // Mixes C0 controls, a NUL, several multi-byte sequences and a lone continuation byte with the
    // tab, newline and carriage return that XML allows. std::string(1, '\0') is needed because a
    // literal would end at the NUL.
    const std::string forbidden = std::string("A\x01" "B\x1F" "C") + "\xEF\xBF\xBE" + "\xEF\xBF\xBF" +
                                  "\xED\xA0\x80" + "\x80" + std::string(1, '\0') + "D\tE\nF\rG";
    // The reviewed copy: the correction, the comment, the author.
    platform::ReviewMark m = change();
    // The characters go into every written field: the replacement, both comment lines, and each
    // author field.
    m.replacement = "致" + forbidden;
    m.comment = {"错误：" + forbidden, "整句建议：" + forbidden};
    const platform::ReviewAuthor odd_author{"澄文匣" + forbidden, "澄\x02", "2026-12-15T08:00:00Z\xEF\xBF\xBE"};
    platform::ReviewCounts counts;
    const auto copy = platform::reviewed_package(fixtures::make_docx(para(sentence)),
                                                 {m, unplaced(0, forbidden)}, odd_author, counts);
    ASSERT_TRUE(copy) << copy.message();
    for (const auto& [name, data] : fixtures::parts_of(*copy)) expect_xml_characters_only(name, data);
    // The change still counts even though its replacement held forbidden characters.
    EXPECT_EQ(counts.changes, 1u);

    // The report: an entry whose sentence and correction carry them.
    fixtures::TempDir dir;
    // A report file name outside ASCII.
    const std::string report = (dir / u8"报告.docx").string();
    const std::vector<platform::ReportParagraph> entry = {
        {true, {{"错误写法", false}}}, {false, {{"前" + forbidden, false}, {forbidden, true}}},
        {true, {{"正确写法", false}}}, {false, {{forbidden + "后", false}}}};
    // The second append has to read the report the first wrote, so a part holding forbidden
    // characters would make it fail.
    ASSERT_TRUE(platform::append_to_report(report, entry));
    ASSERT_TRUE(platform::append_to_report(report, entry)) << "the report no longer reads";
    for (const auto& [name, data] : fixtures::parts_of(fixtures::read_file(report))) expect_xml_characters_only(name, data);

    std::string text;
    if (have_soffice()) {
        ASSERT_TRUE(libreoffice_reads(*copy, text)) << "LibreOffice refused the copy";
        EXPECT_NE(text.find("同意"), std::string::npos) << text;
        ASSERT_TRUE(libreoffice_reads(fixtures::read_file(report), text)) << "LibreOffice refused the report";
        // 前ABC appears only if the forbidden characters between A, B and C were dropped rather
        // than replaced.
        EXPECT_NE(text.find("前ABC"), std::string::npos) << text;
    }
}

TEST(UnplacedMarks, gatherIntoOneCommentPerParagraphListingEachFinding)
{
    // The second paragraph exists so its finding can be shown in a comment of its own.
    const std::string original = fixtures::make_docx(para(sentence) + para("第二段写得很好，没有任何问题。"));
    std::vector<platform::ReviewMark> marks;
    // Five unplaced findings go on paragraph 0, then a change there, then one finding on paragraph
    // 1.
    for (int k = 1; k <= 5; ++k) marks.push_back(unplaced(0, "错误：第" + std::to_string(k) + "处"));
    marks.push_back(change(0));
    marks.push_back(unplaced(1, "错误：第二段"));
    platform::ReviewCounts counts;
    const std::string copy = reviewed(original, marks, &counts);
    EXPECT_EQ(counts.changes, 1u);
    // on_paragraph counts all six unplaced marks, not the two comments they end up in.
    EXPECT_EQ(counts.on_paragraph, 6u);

    pugi::xml_document comments;
    ASSERT_TRUE(comments.load_string(fixtures::parts_of(copy)["word/comments.xml"].c_str()));
    std::vector<std::string> texts;
    for (auto c : comments.document_element().children()) {
        std::string text;
        // A comment's text is the first run of each of its paragraphs, one per line.
        for (auto p : c.children()) text += std::string(p.child("w:r").child("w:t").text().get()) + "\n";
        texts.push_back(text);
    }
    // One comment for the first paragraph, over its change, listing the change and the five (a line they
    // share given once); one for the second paragraph.
    ASSERT_EQ(texts.size(), 2u);
    // The change's comment comes first as （1）. The shared line follows only the first unplaced
    // finding, and the note closes the list once.
    const std::string five = "（1）错误：一至 → 建议：一致\n（2）错误：第1处\n整句建议：……\n（3）错误：第2处\n"
                             "（4）错误：第3处\n（5）错误：第4处\n（6）错误：第5处\n（未能在原文中准确标出）\n";
    // The test does not fix the order of the comments, so each one is searched for.
    EXPECT_NE(std::find(texts.begin(), texts.end(), five), texts.end()) << texts[0] << texts[1];
    // A single finding is written without a number.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "错误：第二段\n整句建议：……\n（未能在原文中准确标出）\n"),
              texts.end());
}

namespace {

// Runs of text, and tracked changes by us (我) or by someone else (他), as a copy may hold them after a user and
// other tools worked on it.
std::string run(const std::string& text) { return "<w:r><w:t>" + text + "</w:t></w:r>"; }
// Deleted text lives in w:delText, not w:t.
std::string gone(const std::string& text) { return "<w:r><w:delText>" + text + "</w:delText></w:r>"; }
std::string ins(const std::string& who, const std::string& inner)
{
    // Every insertion takes id 1 and every deletion id 2, so nested and sibling changes share ids.
    return R"(<w:ins w:id="1" w:author=")" + who + R"(">)" + inner + "</w:ins>";
}
std::string del(const std::string& who, const std::string& inner)
{
    return R"(<w:del w:id="2" w:author=")" + who + R"(">)" + inner + "</w:del>";
}

// One paragraph with tracked changes nested or side by side, and the texts read_copy_views should
// give. Changes by others are not undone: their insertions read as present and their deletions as
// gone in both texts.
struct Nested {
    const char* name;
    std::string paragraph;  // the paragraph's content
    const char* accepted;   // the text with our changes taken
    const char* rejected;   // and with them undone
};

const std::string us = "澄文匣";
const std::string them = "张三";

// For example, in ourInsertionInOurDeletion, accepting deletes 乙 and the 丙 inserted inside it,
// giving 甲丁. Rejecting keeps 乙 and drops 丙, giving 甲乙丁. In threeDeep, rejecting removes the outer
// insertion and everything in it, leaving nothing.
const Nested nested[] = {
    {"ourInsertionInOurInsertion", run("甲") + ins(us, run("乙") + ins(us, run("丙"))) + run("丁"), "甲乙丙丁", "甲丁"},
    {"ourDeletionInOurInsertion", run("甲") + ins(us, run("乙") + del(us, gone("丙"))) + run("丁"), "甲乙丁", "甲丁"},
    {"ourInsertionInOurDeletion", run("甲") + del(us, gone("乙") + ins(us, run("丙"))) + run("丁"), "甲丁", "甲乙丁"},
    {"ourDeletionInOurDeletion", run("甲") + del(us, gone("乙") + del(us, gone("丙"))) + run("丁"), "甲丁", "甲乙丙丁"},
    {"threeDeep", ins(us, del(us, ins(us, run("乙")) + gone("丙")) + run("丁")), "丁", ""},
    {"theirsInOurInsertion", run("甲") + ins(us, ins(them, run("乙")) + del(them, gone("丙"))) + run("丁"), "甲乙丁",
     "甲丁"},
    {"oursInTheirInsertion", run("甲") + ins(them, ins(us, run("乙")) + del(us, gone("丙"))) + run("丁"), "甲乙丁",
     "甲丙丁"},
    {"oursInTheirDeletion", run("甲") + del(them, ins(us, run("乙")) + del(us, gone("丙"))) + run("丁"), "甲丁",
     "甲丁"},
    {"side by side, overlapping runs",
     ins(us, run("甲")) + del(us, gone("乙")) + ins(us, run("丙")) + del(them, gone("丁")) + run("戊"), "甲丙戊",
     "乙戊"},
};

struct CopyViewsNested : testing::TestWithParam<Nested> {};

}  // namespace

TEST_P(CopyViewsNested, eachViewReadsWithoutTouchingARemovedNode)
{
    const Nested& c = GetParam();
    // Reads the copy with us as the author whose changes are taken or undone.
    const auto views = platform::read_copy_views(fixtures::make_docx("<w:p>" + c.paragraph + "</w:p>"), us);
    ASSERT_TRUE(views) << views.message();
    ASSERT_EQ(views->accepted.paragraphs.size(), 1u);
    ASSERT_EQ(views->rejected.paragraphs.size(), 1u);
    EXPECT_EQ(views->accepted.paragraphs[0].text, c.accepted);
    EXPECT_EQ(views->rejected.paragraphs[0].text, c.rejected);
}

// gtest parameter names allow only letters, digits and underscores, so every other character
// becomes _. For example, "side by side, overlapping runs" becomes side_by_side__overlapping_runs.
INSTANTIATE_TEST_SUITE_P(Marks, CopyViewsNested, testing::ValuesIn(nested), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});
