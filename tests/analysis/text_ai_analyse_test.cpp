/*
 * Tests building a TextAIAnalyse from .docx files written by the fixtures, with a client factory
 * that yields no client. They check which paragraphs end up in text_list2, going by each
 * paragraph's style and its length after trimming. A list left empty still counts as success,
 * while a file that cannot be opened fails with file_not_found. input_file_name takes the last
 * part of a path under either separator.
 */
#include "analysis/text_ai_analyse.h"
#include "fixtures/docx_builder.h"

#include <gtest/gtest.h>

using analysis::TextAIAnalyse;
using analysis::TextList;

namespace {

// The factory ignores its arguments and yields nullptr, so construction must succeed without a
// client.
analysis::ClientFactory no_client()
{
    return [](auto&&...) { return nullptr; };
}

}  // namespace

TEST(TextAIAnalyse, constructionKeepsCheckableParagraphs)
{
    fixtures::TempDir dir;
    const auto path = dir / u8"样例.docx";
    fixtures::write_file(
        path, fixtures::make_docx(fixtures::para("文档的总标题在这里写得很长很长", "a3") +
                                  fixtures::para("第一章这是一级标题也写得很长很长", "1") +
                                  fixtures::para("第一节二级标题保留并送去检查的内容", "2") +
                                  fixtures::para("这是一段被引用的话也足够长足够长", "Quote") +
                                  fixtures::para("强烈引用的样式不在排除之列所以保留", "IntenseQuote") +
                                  fixtures::para("一二三四五六七八九十一二") +
                                  fixtures::para("\u3000\u3000一二三四五六七八九十一二三\u3000") + fixtures::para("")));
    auto created = TextAIAnalyse::create(path.string(), "app1", "key123", "sec123", no_client());
    ASSERT_TRUE(created) << created.message();
    const auto& a = **created;
    EXPECT_EQ(a.doc_path, path.string());
    // The styles "a3", "1" and "Quote" are left out, while "2" and "IntenseQuote" are kept. The
    // twelve-character paragraph is dropped, but the one with thirteen characters once its
    // ideographic spaces are trimmed is kept, in trimmed form. The empty paragraph is dropped.
    EXPECT_EQ(a.text_list2, (TextList{"第一节二级标题保留并送去检查的内容", "强烈引用的样式不在排除之列所以保留",
                                      "一二三四五六七八九十一二三"}));
}

TEST(TextAIAnalyse, capitalisedHeadingOneAlsoExcluded)
{
    // The style with id H1 is named "Heading 1" with a capital; its paragraph is expected to be
    // left out while the Subtitle one is kept.
    const std::string styles =
        R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="H1"><w:name w:val="Heading 1"/></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Sub"><w:name w:val="Subtitle"/></w:style></w:styles>)";
    fixtures::TempDir dir;
    const auto path = dir / "a.docx";
    fixtures::write_file(path, fixtures::make_docx(fixtures::para("这是首字母大写的一级标题写得很长", "H1") +
                                                       fixtures::para("副标题样式的段落会被保留下来的", "Sub"),
                                                   styles));
    auto created = TextAIAnalyse::create(path.string(), "", "", "", no_client());
    ASSERT_TRUE(created);
    EXPECT_EQ((*created)->text_list2, TextList{"副标题样式的段落会被保留下来的"});
}

TEST(TextAIAnalyse, documentOfOnlyHeadingsGivesEmptyListButSucceeds)
{
    fixtures::TempDir dir;
    const auto path = dir / "b.docx";
    // The "a3" title is dropped, and "短句" has only two characters, so the list comes out empty.
    fixtures::write_file(
        path, fixtures::make_docx(fixtures::para("这是一个很长很长很长的文档标题", "a3") + fixtures::para("短句")));
    auto created = TextAIAnalyse::create(path.string(), "", "", "", no_client());
    ASSERT_TRUE(created);
    EXPECT_TRUE((*created)->text_list2.empty());
}

TEST(TextAIAnalyse, unopenableDocumentFailsConstruction)
{
    auto created = TextAIAnalyse::create("/nonexistent/文件.docx", "", "", "", no_client());
    EXPECT_FALSE(created);
    EXPECT_EQ(created.status(), platform::Status::file_not_found);
}

TEST(TextAIAnalyse, inputFileNameAndReportPath)
{
    // Both "/" and "\\" split the path, and "D:ab.docx" loses its drive prefix even though it has
    // no separator.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/u/项目总结报告终稿.docx", "项目总结报告终稿.docx"},
        {"C:\\Users\\u\\季度报告.docx", "季度报告.docx"},
        {"D:ab.docx", "ab.docx"},
        {"mixed/dir\\name.docx", "name.docx"},
        {"plain.docx", "plain.docx"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(analysis::input_file_name(path), name) << path;
}
