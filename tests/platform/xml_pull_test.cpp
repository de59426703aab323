/*
 * Checks XmlPull, a streaming XML reader, by dumping every token it yields with fixtures::dump.
 * The dump for the whole text is compared with the dump for the same text fed through PieceByPiece
 * in small steps. In the expected dumps, a start tag prints as <prefix:local> with its namespace
 * shown as w, mc or other, text as [..], an end as /, the document's end as $ and an error as !
 * with its kind, after which nothing more is read. Further tests cover attribute lookup by
 * namespace, skip_element, UTF-16 conversion and the main parts of real documents.
 */
#include "fixtures/pull_dump.h"
#include "platform/docx_reader.h"
#include "platform/xml_pull.h"
#include "platform/zip_reader.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;
using Token = XmlPull::Token;
using fixtures::dump;
using fixtures::PieceByPiece;

namespace {

// The main namespace; bound to any prefix, or as the default, it dumps as w.
const std::string W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

std::string dump_whole(const std::string& xml)
{
    XmlPull pull(xml);
    return dump(pull);
}

std::string dump_arriving(const std::string& xml, std::size_t step)
{
    // PieceByPiece hands xml to the reader step bytes at a time, so with step 1 tokens are cut at
    // every possible place.
    PieceByPiece input(xml, step);
    XmlPull pull(input);
    return dump(pull);
}

// depth nested <a> elements. With max_xml_depth this is the deepest allowed; one more is refused.
std::string nested(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
}

struct PullCase {
    const char* name;
    // Makes gtest print a parameter by its name in failure messages rather than as raw bytes.
    friend void PrintTo(const PullCase& c, std::ostream* os) { *os << c.name; }
    std::string xml;
    std::string expected;
};

class XmlPullTest : public testing::TestWithParam<PullCase> {};

}  // namespace

TEST_P(XmlPullTest, readsTheSameWholeOrPieceByPiece)
{
    const PullCase& c = GetParam();
    EXPECT_EQ(dump_whole(c.xml), c.expected);
    // However the part arrives, the reading is the same.
    for (std::size_t step : {1u, 2u, 7u}) EXPECT_EQ(dump_arriving(c.xml, step), c.expected) << "step " << step;
}

// Predefined and numeric references are decoded. References to undefined entities, to NUL, to a
// surrogate or past U+10FFFF, and a bare &, stay as written. \r\n and a lone \r read as \n. A
// DOCTYPE is skipped whole, internal subset included, and elements in no namespace dump as other.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlPullTest,
    testing::Values(
        PullCase{"paragraph",
                 "<w:document xmlns:w=\"" + W + "\"><w:body><w:p><w:r><w:t>甲 乙</w:t></w:r></w:p></w:body></w:document>",
                 "<w:document><w:body><w:p><w:r><w:t>[甲 乙]/////$"},
        PullCase{"emptyElementStartsAndEnds", "<w:p xmlns:w=\"" + W + "\"><w:tab/></w:p>", "<w:p><w:tab>//$"},
        PullCase{"references", "<a>a&lt;b&gt;&amp;&apos;&quot;&#x4E2D;&#25991;&nbsp;&#0;&#xD800;&#x110000;&</a>",
                 "<other:a>[a<b>&'\"中文&nbsp;&#0;&#xD800;&#x110000;&]/$"},
        PullCase{"cdataKeptAsWritten", "<a><![CDATA[<b> &amp; ]]>x</a>", "<other:a>[<b> &amp; x]/$"},
        PullCase{"lineEndsRead", "<a>1\r\n2\r3\n4</a>", "<other:a>[1\n2\n3\n4]/$"},
        PullCase{"greaterThanInTextAndAttribute", "<a b='x>y'>1 > 0</a>", "<other:a>[1 > 0]/$"},
        PullCase{"prologCommentsAndDoctypeSkipped",
                 "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e SYSTEM \"http://x/\"> <!-- ] > <b> --> <?p ]>?>]>"
                 "<!-- c --><a><?pi x?>&e;<!-- > --></a>\n<!-- after -->",
                 "<other:a>[&e;]/$"},
        PullCase{"namespacesRebindAndUnbind",
                 "<x:a xmlns:x=\"" + W + "\"><x:b xmlns:x=\"urn:o\"><x:c/></x:b><x:c/>"
                 "<d xmlns=\"" + W + "\"><e xmlns=\"\"/><f/></d></x:a>",
                 "<w:a><other:b><other:c>//<w:c>/<w:d><other:e>/<w:f>///$"},
        PullCase{"strictNamespaceAndMarkupCompatibility",
                 "<s:p xmlns:s=\"http://purl.oclc.org/ooxml/wordprocessingml/main\" "
                 "xmlns:m=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><m:Choice/></s:p>",
                 "<w:p><mc:Choice>//$"},
        PullCase{"deepestAllowed", nested(max_xml_depth), std::string() + [] {
                     // max_xml_depth starts, then as many ends, then the end of the document.
                     std::string s;
                     for (int i = 0; i < max_xml_depth; ++i) s += "<other:a>";
                     return s + std::string(max_xml_depth, '/') + "$";
                 }()},
        PullCase{"tooDeep", nested(max_xml_depth + 1), [] {
                     // Every allowed start is read; the start past the limit stops reading with
                     // too_deep.
                     std::string s;
                     for (int i = 0; i < max_xml_depth; ++i) s += "<other:a>";
                     return s + "!too_deep";
                 }()},
        PullCase{"empty", "", "!malformed"},
        PullCase{"noElement", "<!-- nothing -->just text", "!malformed"},
        PullCase{"unclosed", "<a><b></b>", "<other:a><other:b>/!malformed"},
        PullCase{"mismatchedEnd", "<a><b></a></b>", "<other:a><other:b>!malformed"},
        PullCase{"endTagCutShort", "<a></a", "<other:a>!malformed"},
        PullCase{"unquotedAttribute", "<a b=c/>", "!malformed"},
        PullCase{"attributesRunTogether", "<a b='1'c='2'/>", "!malformed"},
        PullCase{"badNameStart", "<1a/>", "!malformed"},
        PullCase{"unterminatedComment", "<a><!-- x </a>", "<other:a>!malformed"},
        PullCase{"unterminatedCdata", "<a><![CDATA[x</a>", "<other:a>!malformed"},
        PullCase{"doctypeAfterRoot", "<a/><!DOCTYPE a>", "<other:a>/!malformed"},
        PullCase{"unknownDeclaration", "<a><!ELEMENT a></a>", "<other:a>!malformed"}));

TEST(XmlPull, attributesFoundByNamespaceAndDecoded)
{
    const std::string xml = "<w:pStyle xmlns:w=\"" + W + "\" xmlns:o=\"urn:o\" val=\"bare\" o:val=\"other\" "
                            "w:val=\"a&amp;b\tc\"/>";
    XmlPull pull(xml);
    ASSERT_EQ(pull.next(), Token::start);
    std::string value;
    // Only w:val matches val in Ns::w: the unprefixed val has no namespace, and o:val is in urn:o.
    ASSERT_TRUE(pull.attribute("val", Ns::w, value));
    EXPECT_EQ(value, "a&b c");  // references decoded, a tab in an attribute value reads as a space
    EXPECT_FALSE(pull.attribute("styleId", Ns::w, value));
    EXPECT_FALSE(pull.attribute("val", Ns::mc, value));  // neither the unprefixed nor the o: one
}

TEST(XmlPull, skipElementChecksWhatItSkips)
{
    const std::string good = "<r><skip><x a='1' b=\"2\"><y/></x>text<!-- c --><![CDATA[d]]></skip><keep/></r>";
    XmlPull pull(good);
    ASSERT_EQ(pull.next(), Token::start);
    ASSERT_EQ(pull.next(), Token::start);
    // Passes the attributes, child elements, text, comment and CDATA inside <skip> and returns its
    // end token, leaving the reader just before <keep/>.
    EXPECT_EQ(pull.skip_element(), Token::end);
    ASSERT_EQ(pull.next(), Token::start);
    EXPECT_EQ(pull.local(), "keep");

    // A mismatched end, an unquoted attribute and too deep a nesting inside the skipped element
    // each make skip_element stop short of end.
    for (const std::string& bad : {std::string("<r><skip><x></y></skip></r>"), std::string("<r><skip><x a=1/></skip></r>"),
                                   "<r><skip>" + nested(max_xml_depth) + "</skip></r>"}) {
        XmlPull p(bad);
        ASSERT_EQ(p.next(), Token::start);
        ASSERT_EQ(p.next(), Token::start);
        EXPECT_NE(p.skip_element(), Token::end) << bad;
        EXPECT_NE(p.next(), Token::start) << bad;  // an error stays
    }
}

TEST(XmlPull, longTokenArrivingSlowlyIsNotReadOverAndOver)
{
    // A long comment full of '>' arriving a byte at a time: each '>' ends what can be read, but the comment is
    // read again only when the arrived bytes have doubled (read again at every '>', this would not finish).
    std::string comment;
    // 2^18 repetitions of "->", 524288 bytes of comment fed one byte at a time.
    for (int i = 0; i < (1 << 18); ++i) comment += "->";
    const std::string xml = "<a><!--" + comment + "-->b</a>";
    PieceByPiece input(xml, 1);
    XmlPull pull(input);
    EXPECT_EQ(dump(pull), "<other:a>[b]/$");
}

TEST(XmlPull, utf16PartsConverted)
{
    const std::string text = "<?xml version=\"1.0\"?><a>中文𝄞</a>";
    const std::u16string units = u"<?xml version=\"1.0\"?><a>中文𝄞</a>";
    std::string le = "\xFF\xFE", be = "\xFE\xFF", le_bare;
    // Each UTF-16 unit is written low byte first for le and high byte first for be, after the
    // matching byte-order mark.
    for (char16_t u : units) {
        le += static_cast<char>(u & 0xFF);
        le += static_cast<char>(u >> 8);
        be += static_cast<char>(u >> 8);
        be += static_cast<char>(u & 0xFF);
    }
    // Without a byte-order mark, the declaration's first character shows the byte order.
    le_bare = le.substr(2);
    const std::string be_bare = be.substr(2);
    for (const std::string& bytes : {le, be, le_bare, be_bare}) {
        std::string converted;
        // Every form converts to the same UTF-8 text; converted is the buffer for the converted
        // bytes.
        EXPECT_EQ(to_utf8_xml(bytes, converted), text);
    }
    std::string unused;
    // The returned data pointer is the input's own, so no copy was made.
    EXPECT_EQ(to_utf8_xml(text, unused).data(), text.data());  // UTF-8 passes through untouched
}

TEST(XmlPull, corpusMainPartsReadTheSameWholeOrArriving)
{
    // Real documents' main parts, read whole and as they would arrive from the inflater.
    for (const auto& entry : std::filesystem::directory_iterator(CORPUS_DIR)) {
        // Files that are not .docx, will not open or have no main part are skipped rather than
        // failed.
        if (entry.path().extension() != ".docx") continue;
        PackageError error;
        auto zip = ZipReader::open_file(entry.path().string(), error);
        if (!zip) continue;
        const std::string main = find_main_part(*zip, error);
        if (main.empty()) continue;
        auto xml = zip->read(main, error);
        ASSERT_TRUE(xml) << entry.path();
        std::string converted;
        const std::string utf8(to_utf8_xml(*xml, converted));
        // Parts of 400000 bytes or more arrive 4093 bytes at a time and smaller ones 3 bytes at a
        // time; either way the dump must match the whole reading.
        EXPECT_EQ(dump_arriving(utf8, utf8.size() < 400000 ? 3 : 4093), dump_whole(utf8)) << entry.path();
    }
}
