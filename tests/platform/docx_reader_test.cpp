/*
 * Tests the reader that turns a .docx package into a list of paragraphs, each with plain text and
 * a style name. Parameterised text cases build a package from body XML with `fixtures::make_docx`,
 * open it through `open_docx_bytes`, and compare the paragraph texts. Direct tests cover: style
 * names resolved by name rather than id, namespaces matched by URI rather than prefix, the main
 * part found through `_rels/.rels`, and `parse_docx_xml` on raw parts. A second parameterised
 * suite hands damaged or hostile packages to the reader and expects refusal with a specific
 * `Status` and a non-empty message. Helpers build very deep nesting and patch central directory
 * fields of a zip.
 */
#include "docx/docx_reader.h"
#include "fixtures/docx_builder.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// On failure, records a non-fatal error and returns no paragraphs, so the caller's comparison
// still runs and prints a readable difference.
std::vector<DocumentParagraph> read_body(const std::string& body, const std::string& styles = fixtures::styles_xml())
{
    auto r = open_docx_bytes(fixtures::make_docx(body, styles));
    EXPECT_TRUE(r) << r.message();
    return r ? r->paragraphs : std::vector<DocumentParagraph>{};
}

std::vector<std::string> texts(const std::vector<DocumentParagraph>& ps)
{
    std::vector<std::string> out;
    for (const auto& p : ps) out.push_back(p.text);
    return out;
}

}  // namespace

struct TextCase {
    const char* name;
    // Makes gtest print the case name instead of the struct's raw bytes when a case fails.
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
    std::string body;
    std::vector<std::string> expected;
};

class ParagraphTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ParagraphTextTest, extractsPlainText)
{
    EXPECT_EQ(texts(read_body(GetParam().body)), GetParam().expected);
}

// The last argument names each instantiation after its case, so case names must be unique and
// valid as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParagraphTextTest,
    testing::Values(
        TextCase{"runsInOrder", "<w:p><w:r><w:t>甲</w:t></w:r><w:r><w:t>乙</w:t></w:r></w:p>", {"甲乙"}},
        TextCase{
            "hyperlinkText",
            R"(<w:p><w:r><w:t>见</w:t></w:r><w:hyperlink r:id="rId9"><w:r><w:t>链接</w:t></w:r></w:hyperlink></w:p>)",
            {"见链接"}},
        TextCase{
            "insertionKeptDeletionDropped",
            "<w:p><w:ins><w:r><w:t>新</w:t></w:r></w:ins><w:del><w:r><w:delText>旧</w:delText></w:r></w:del>"
            "<w:moveFrom><w:r><w:t>移走</w:t></w:r></w:moveFrom><w:moveTo><w:r><w:t>移来</w:t></w:r></w:moveTo></w:p>",
            {"新移来"}},
        TextCase{
            "complexFieldResultOnly",
            R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGEREF _Toc1 \h </w:instrText></w:r>)"
            R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>12</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)",
            {"12"}},
        TextCase{
            "simpleFieldSmartTagAndContentControl",
            R"(<w:p><w:fldSimple w:instr="DATE"><w:r><w:t>今天</w:t></w:r></w:fldSimple>)"
            R"(<w:smartTag w:uri="u" w:element="e"><w:smartTag w:uri="u" w:element="f"><w:r><w:t>标记</w:t></w:r></w:smartTag></w:smartTag>)"
            R"(<w:sdt><w:sdtPr><w:alias w:val="x"/></w:sdtPr><w:sdtContent><w:r><w:t>控件</w:t></w:r></w:sdtContent></w:sdt></w:p>)",
            {"今天标记控件"}},
        TextCase{
            "tabsAndBreaks",
            R"(<w:p><w:r><w:t>一</w:t><w:tab/><w:t>二</w:t><w:br/><w:t>三</w:t><w:cr/><w:t xml:space="preserve"> </w:t></w:r></w:p>)",
            {"一\t二\n三\n "}},
        TextCase{
            "textBoxNotReadAndNotDoubled",
            R"(<w:p><w:r><w:t>正文</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing>)"
            R"(<w:txbxContent><w:p><w:r><w:t>框内</w:t></w:r></w:p></w:txbxContent></w:drawing></mc:Choice>)"
            R"(<mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>框内</w:t></w:r></w:p></w:txbxContent></w:pict></mc:Fallback>)"
            R"(</mc:AlternateContent></w:r></w:p>)",
            {"正文"}},
        TextCase{"tablesNestedTablesAndBlockControlsInOrder",
                 R"(<w:p><w:r><w:t>前</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>格一</w:t></w:r></w:p>)"
                 R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>内格</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:tc>)"
                 R"(<w:tc><w:p><w:r><w:t>格二</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
                 R"(<w:sdt><w:sdtContent><w:p><w:r><w:t>控件段</w:t></w:r></w:p></w:sdtContent></w:sdt>)"
                 R"(<w:p><w:r><w:t>后</w:t></w:r></w:p>)",
                 {"前", "格一", "内格", "格二", "控件段", "后"}},
        TextCase{"emptyParagraphListed", "<w:p/>", {""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocxReader, styleNamesResolvedByNameNotId)
{
    // The expected names come from the style definitions in `fixtures::styles_xml`, not from the
    // ids given here. The first paragraph has no id at all and gets the default style.
    const auto ps = read_body(fixtures::para("正文") + fixtures::para("标题", "a3") + fixtures::para("一级", "1") +
                              fixtures::para("二级", "2") + fixtures::para("引用", "Quote") +
                              fixtures::para("未定义", "NoSuchStyle"));
    ASSERT_EQ(ps.size(), 6u);
    EXPECT_EQ(ps[0].style_name, "Normal");
    EXPECT_EQ(ps[1].style_name, "Title");
    EXPECT_EQ(ps[2].style_name, "heading 1");
    EXPECT_EQ(ps[3].style_name, "heading 2");
    EXPECT_EQ(ps[4].style_name, "Quote");
    EXPECT_EQ(ps[5].style_name, "Normal");  // an undefined id falls back to the default style
}

TEST(DocxReader, noStylesPartGivesEmptyStyleNames)
{
    // An empty styles argument builds a package without styles. The paragraph keeps its text, but
    // its id "1" resolves to no name.
    const auto ps = read_body(fixtures::para("文字", "1"), "");
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].style_name, "");
    EXPECT_EQ(ps[0].text, "文字");
}

TEST(DocxReader, otherPrefixAndStrictNamespaceRead)
{
    // The Strict namespace URI, with arbitrary prefixes x and s, must be read like the usual one;
    // matching is by namespace, not by prefix.
    const std::string strict =
        R"(<x:document xmlns:x="http://purl.oclc.org/ooxml/wordprocessingml/main"><x:body>)"
        R"(<x:p><x:pPr><x:pStyle x:val="h"/></x:pPr><x:r><x:t>严格</x:t></x:r></x:p></x:body></x:document>)";
    const std::string styles =
        R"(<s:styles xmlns:s="http://purl.oclc.org/ooxml/wordprocessingml/main"><s:style s:type="paragraph" s:styleId="h">)"
        R"(<s:name s:val="heading 1"/></s:style></s:styles>)";
    auto r = parse_docx_xml(strict, styles);
    ASSERT_TRUE(r) << r.message();
    ASSERT_EQ(r->paragraphs.size(), 1u);
    EXPECT_EQ(r->paragraphs[0].text, "严格");
    EXPECT_EQ(r->paragraphs[0].style_name, "heading 1");
}

TEST(DocxReader, elementsOfOtherNamespacesWithLookalikeNamesIgnored)
{
    // `o:t` inside a run and `o:p` at body level share local names with WordprocessingML but lie
    // in another namespace, so both are skipped: only one paragraph, reading "真".
    const std::string doc =
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:o="urn:other"><w:body>)"
        R"(<w:p><w:r><w:t>真</w:t><o:t>假</o:t></w:r></w:p><o:p><w:r><w:t>外</w:t></w:r></o:p></w:body></w:document>)";
    auto r = parse_docx_xml(doc, "");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->paragraphs.size(), 1u);
    EXPECT_EQ(r->paragraphs[0].text, "真");
}

TEST(DocxReader, mainPartFoundThroughRelationships)
{
    const std::string rels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="r" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/content/main.xml"/></Relationships>)";
    // A decoy sits at the usual path; the relationship's absolute target `/content/main.xml` must
    // win, and it is reported without the leading slash.
    const auto bytes = fixtures::make_zip({{"_rels/.rels", rels},
                                           {"word/document.xml", fixtures::document_xml(fixtures::para("诱饵"))},
                                           {"content/main.xml", fixtures::document_xml(fixtures::para("真正的正文"))}});
    auto r = open_docx_bytes(bytes);
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->main_part, "content/main.xml");
    EXPECT_EQ(texts(r->paragraphs), std::vector<std::string>{"真正的正文"});
}

struct BadCase {
    const char* name;
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
    std::string bytes;
    Status expected;
};

class BadInputTest : public testing::TestWithParam<BadCase> {};

TEST_P(BadInputTest, refusedWithTheRightReason)
{
    auto r = open_docx_bytes(GetParam().bytes);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.status(), GetParam().expected) << r.message();
    // Every refusal must carry a message, not only a status.
    EXPECT_FALSE(r.message().empty());
}

namespace {

// A minimal package: one relationship and the document part, with no styles.
std::string package_with_document(const std::string& document)
{
    const std::string rels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="r" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)";
    return fixtures::make_zip({{"_rels/.rels", rels}, {"word/document.xml", document}});
}

// Containers nested far deeper than any real document: block-level ones, or hyperlinks inside a paragraph.
std::string deeply_nested(const std::string& open, const std::string& close, const std::string& around = "",
                          int levels = 100000)
{
    // With open `<w:sdt>` and levels = 3, the body holds
    // `<w:sdt><w:sdt><w:sdt></w:sdt></w:sdt></w:sdt>`. A non-empty `around` wraps all of it in one
    // element, such as `w:p`, so that the nesting starts inside a paragraph.
    std::string s = R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
    if (!around.empty()) s += "<" + around + ">";
    for (int i = 0; i < levels; ++i) s += open;
    for (int i = 0; i < levels; ++i) s += close;
    if (!around.empty()) s += "</" + around + ">";
    return s + "</w:body></w:document>";
}

// The package with one field of word/document.xml's central directory record overwritten: the stored CRC
// (offset 16) or the inflated size the entry declares (offset 24).
std::string with_document_field(std::string zip, std::size_t offset, std::uint32_t value)
{
    const std::string entry = "word/document.xml";
    // Scans for each central directory record signature. The name length is the little-endian
    // 16-bit field at +28, and the name itself starts at +46.
    for (auto at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
        const auto name_length = static_cast<std::size_t>(static_cast<unsigned char>(zip[at + 28]) |
                                                          (static_cast<unsigned char>(zip[at + 29]) << 8));
        // Compares exactly `name_length` bytes, so a longer name that merely begins with the entry
        // does not match.
        if (zip.compare(at + 46, name_length, entry) != 0) continue;
        // Writes `value` little-endian into the record only, so 0x12345678 becomes 78 56 34 12;
        // the local header and the data are left unchanged.
        for (int i = 0; i < 4; ++i) zip[at + offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return zip;
    }
    // If no record matches, the package is returned unchanged after a non-fatal failure, so the
    // case still runs.
    ADD_FAILURE() << "no central directory record for " << entry;
    return zip;
}

// Valid content whose byte length the size-patching cases use, so only the zip metadata is wrong.
const std::string readable_document =
    fixtures::document_xml(fixtures::para("第一段文字，内容完整，格式也没有问题。") + fixtures::para("第二段。"));

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    testing::Values(
        BadCase{"notZip", "这不是一个压缩包，只是一些文字。", Status::not_zip},
        BadCase{"emptyFile", "", Status::not_zip},
        BadCase{"oleContainer", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),
                Status::encrypted},
        BadCase{"zipWithoutMainPart", fixtures::make_zip({{"hello.txt", "hi"}}), Status::no_main_part},
        BadCase{"malformedXml", package_with_document("<w:document><w:body><w:p>"), Status::malformed_xml},
        BadCase{"deeplyNested", package_with_document(deeply_nested("<w:sdt>", "</w:sdt>")), Status::too_deep},
        BadCase{"deeplyNestedInParagraph",
                package_with_document(deeply_nested("<w:hyperlink>", "</w:hyperlink>", "w:p")), Status::too_deep},
        // The XML itself reads fine in these two; the package is damaged all the same, and says so.
        BadCase{"crcMismatch", with_document_field(package_with_document(readable_document), 16, 0x12345678),
                Status::not_zip},
        BadCase{"inflatesToMoreThanDeclared",
                with_document_field(package_with_document(readable_document), 24,
                                    static_cast<std::uint32_t>(readable_document.size() - 10)),
                Status::not_zip}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocxReader, nestingUpToTheLimitIsReadOneLevelMoreIsRefused)
{
    // w:document and w:body take the first two levels; the deepest w:sdt sits at 1 + levels.
    const auto at_limit = platform::open_docx_bytes(package_with_document(deeply_nested("<w:sdt>", "</w:sdt>", "", 255)));
    // 255 levels put the deepest `w:sdt` at 256 and are still read. The empty controls contain no
    // paragraphs, so the list is empty.
    ASSERT_TRUE(at_limit) << at_limit.failure().detail;
    EXPECT_TRUE(at_limit->paragraphs.empty());
    // 256 levels put the deepest `w:sdt` at 257, one past the limit.
    const auto beyond = platform::open_docx_bytes(package_with_document(deeply_nested("<w:sdt>", "</w:sdt>", "", 256)));
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.failure().status, Status::too_deep);
}

TEST(DocxReader, missingFileAndFolderReported)
{
    fixtures::TempDir dir;
    EXPECT_EQ(open_docx((dir / u8"无此文件.docx").string()).status(), Status::file_not_found);
    // A folder path exists, so it is not reported as missing; it is refused as unreadable instead.
    EXPECT_EQ(open_docx(dir.path().string()).status(), Status::file_unreadable);
    EXPECT_EQ(open_docx("").status(), Status::file_not_found);
}

TEST(DocxReader, truncatedPackageRefused)
{
    const auto good = fixtures::make_docx(fixtures::para("文字"));
    // Cutting the package in half removes the central directory at its end, so it is refused as
    // not a zip at all.
    auto r = open_docx_bytes(good.substr(0, good.size() / 2));
    EXPECT_FALSE(r);
    EXPECT_EQ(r.status(), Status::not_zip);
}

TEST(DocxReader, partInflatingPastLimitRefusedWithoutReadingIt)
{
    // 300 MiB of one byte compresses to well under a megabyte: a classic bomb.
    const std::string big(300u * 1024 * 1024, 'a');
    auto bytes = package_with_document(big);
    auto r = open_docx_bytes(bytes);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.status(), Status::part_too_large);
}

TEST(DocxReader, declaredSizeLargerThanTheEntryIsOnlyRoomToSpare)
{
    // The data and its CRC are intact; only the size it declares is too large.
    auto r = open_docx_bytes(with_document_field(package_with_document(readable_document), 24,
                                                 static_cast<std::uint32_t>(readable_document.size() + 1000)));
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(texts(r->paragraphs), (std::vector<std::string>{"第一段文字，内容完整，格式也没有问题。", "第二段。"}));
}

TEST(DocxReader, utf16MainPartRead)
{
    // Packages may store their XML as UTF-16; such a part is converted whole, then read like any other.
    const std::u16string xml =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
        u"<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        u"<w:p><w:r><w:t>双字节编码的正文。</w:t></w:r></w:p></w:body></w:document>";
    // Builds UTF-16LE bytes: the FF FE byte order mark, then each code unit low byte first, so '<'
    // (0x003C) becomes 3C 00.
    std::string utf16 = "\xFF\xFE";
    for (char16_t unit : xml) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    auto r = open_docx_bytes(package_with_document(utf16));
    ASSERT_TRUE(r) << r.message();
    // The text comes back as UTF-8, equal to the original literal.
    EXPECT_EQ(texts(r->paragraphs), std::vector<std::string>{"双字节编码的正文。"});
}
