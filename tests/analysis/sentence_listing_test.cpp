// The sentences a check would send, listed one a line with the line breaks and backslashes in them written out.
#include "analysis/text_ai_analyse.h"
#include "fixtures/docx_builder.h"
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <string>

TEST(SentenceListing, oneSentenceALineCutAsTheCheckCutsAndBreaksWrittenOut)
{
    fixtures::TempDir dir;
    // The paragraph's first run holds a <w:br/> break and a backslash: the listing writes the
    // break as \n and the backslash doubled, so a real newline in the listing only ever ends a
    // sentence.
    const std::string body =
        "<w:p><w:r><w:t>第一行写到这里为止</w:t><w:br/><w:t>路径C:\\temp里有东西。</w:t></w:r>"
        "<w:r><w:t>第二句话先写到这里的分号为止；然后再把这一句话写完整。</w:t></w:r></w:p>";
    const std::filesystem::path file = dir / "d.docx";
    fixtures::write_file(dir / "d.docx", fixtures::make_docx(body));
    struct Case {
        bool at_semicolon;
        std::string listing;
    };
    const Case cases[] = {
        {false, "第一行写到这里为止\\n路径C:\\\\temp里有东西。\n第二句话先写到这里的分号为止；然后再把这一句话写完整。\n"},
        // Cut at the semicolon, the first part ends as a sentence does.
        {true, "第一行写到这里为止\\n路径C:\\\\temp里有东西。\n第二句话先写到这里的分号为止。\n然后再把这一句话写完整。\n"},
    };
    // Both cases list the same file, so the only thing that changes the output is whether the cut
    // is also made at the semicolon.
    for (const Case& c : cases) {
        const platform::Result<std::string> listing = analysis::sentence_listing(file, c.at_semicolon);
        ASSERT_TRUE(listing) << listing.message();
        EXPECT_EQ(*listing, c.listing) << "at semicolon: " << c.at_semicolon;
    }
}

TEST(SentenceListing, aDocumentThatCannotBeOpenedFailsAsOpeningFails)
{
    fixtures::TempDir dir;
    // The file exists but is no zip archive; the missing file next to it must fail earlier, with
    // file_not_found.
    fixtures::write_file(dir / "not.docx", "not a zip");
    const struct {
        std::filesystem::path file;
        platform::Status status;
    } cases[] = {
        {dir / u8"缺少的.docx", platform::Status::file_not_found},
        {dir / "not.docx", platform::Status::not_zip},
    };
    // The path is printed as UTF-8 so that the non-ASCII name reads correctly in a failure
    // message.
    for (const auto& c : cases)
        EXPECT_EQ(analysis::sentence_listing(c.file, false).status(), c.status) << platform::utf8_from_path(c.file);
}
