// Every real document of the shared corpus either opens or is refused with a reason; none crashes or hangs.
#include "analysis/text_ai_analyse.h"
#include "docx/docx_reader.h"
#include "fixtures/corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using platform::Status;

namespace {

// `CORPUS_DIR` comes from the build as a macro; every corpus path is built from it.
fs::path corpus_dir()
{
    return fs::path(CORPUS_DIR);
}

// Uses the `error_code` overload so that a missing folder yields an empty list instead of
// throwing; `everyFileOpensOrFailsWithAReason` then fails naming the folder. The list is sorted so
// results come in a stable order.
std::vector<fs::path> corpus_files()
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(corpus_dir(), ec))
        if (e.path().extension() == ".docx") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Opens a corpus file given only its name, relative to the corpus folder.
platform::Result<platform::Document> open(const std::string& name)
{
    return platform::open_docx((corpus_dir() / name).string());
}

// True if any single paragraph contains `needle`; a match split across two paragraphs is not
// found.
bool contains_text(const platform::Document& doc, const std::string& needle)
{
    return std::any_of(doc.paragraphs.begin(), doc.paragraphs.end(),
                       [&](const auto& p) { return p.text.find(needle) != std::string::npos; });
}

}  // namespace

TEST(Corpus, everyFileOpensOrFailsWithAReason)
{
    SKIP_WITHOUT_CORPUS();
    const auto files = corpus_files();
    ASSERT_FALSE(files.empty()) << "corpus not found at " << corpus_dir();
    // The three broken files are the only ones expected to fail, each for its own reason.
    const std::map<std::string, Status> broken = {
        {"poi-broken-truncated-zip.docx", Status::not_zip},
        {"poi-broken-encrypted-ole.docx", Status::encrypted},
        {"poi-broken-no-document-part.docx", Status::no_main_part},
    };
    // Each file either appears in `broken` and must fail with exactly that status, or must open
    // with at least one paragraph.
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        auto r = platform::open_docx(f.string());
        const auto it = broken.find(f.filename().string());
        if (it != broken.end()) {
            EXPECT_FALSE(r);
            EXPECT_EQ(r.status(), it->second) << r.message();
        } else {
            // ASSERT ends the test at the first unexpected failure, so later files are not tried.
            ASSERT_TRUE(r) << r.message();
            EXPECT_FALSE(r->paragraphs.empty());
        }
    }
}

TEST(Corpus, wpsAndLocalizedHeadingIdsResolvedByName)
{
    SKIP_WITHOUT_CORPUS();
    // Heading 1 has id "2" and Title id "7" in this WPS template; the digit must not be read as a level.
    auto r = open("poitl-zh-wps-story-title-heading.docx");
    ASSERT_TRUE(r);
    std::map<std::string, int> count;
    // `operator[]` starts an unseen name at 0, so a style that never resolves shows up as a count
    // of 0 rather than as an error.
    for (const auto& p : r->paragraphs) ++count[p.style_name];
    EXPECT_EQ(count["heading 1"], 2);
    EXPECT_EQ(count["Title"], 1);

    auto demo = open("mineru-zh-demo-headings-nested-tables.docx");
    ASSERT_TRUE(demo);
    count.clear();
    for (const auto& p : demo->paragraphs) ++count[p.style_name];
    EXPECT_EQ(count["heading 1"], 5);  // id "10"
    EXPECT_EQ(count["heading 2"], 4);  // id "2"
    EXPECT_EQ(count["Title"], 1);
}

TEST(Corpus, paragraphCountsIncludeTables)
{
    SKIP_WITHOUT_CORPUS();
    // Body and table paragraphs as counted independently of this reader.
    const std::map<std::string, std::size_t> expected = {
        {"chatchat-zh-psr-part12-explanation-wps.docx", 77}, {"poi-zh-ssd-design-stress009.docx", 67},
        {"poitl-zh-payment-nested-table.docx", 49},          {"poi-nested-table-undefined-style.docx", 32},
        {"poitl-zh-tracked-changes-table.docx", 17},
    };
    // Each expected count includes paragraphs inside table cells, nested tables among them.
    for (const auto& [name, n] : expected) {
        auto r = open(name);
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(r->paragraphs.size(), n) << name;
    }
}

TEST(Corpus, unusualPackagesRead)
{
    SKIP_WITHOUT_CORPUS();
    auto alt = open("pandoc-odd-alternate-main-part.docx");
    ASSERT_TRUE(alt) << alt.message();
    // A main part outside `word/document.xml` can only have been found through the package
    // relationships.
    EXPECT_NE(alt->main_part, "word/document.xml");

    // Each of these packages must open and give at least one paragraph with text.
    for (const char* name : {"pandoc-odd-ns0-prefix.docx", "mammoth-strict-ooxml.docx", "mammoth-odd-utf8-bom.docx",
                             "poi-odd-external-entity.docx", "poi-no-styles-part.docx"}) {
        auto r = open(name);
        ASSERT_TRUE(r) << name << ": " << r.message();
        const bool any_text =
            std::any_of(r->paragraphs.begin(), r->paragraphs.end(), [](const auto& p) { return !p.text.empty(); });
        EXPECT_TRUE(any_text) << name;
    }
}

TEST(Corpus, textBoxTextNotReadTwiceNorAtAll)
{
    SKIP_WITHOUT_CORPUS();
    auto r = open("chatchat-zh-psr-guide-part6-draft-wps.docx");
    ASSERT_TRUE(r);
    for (const auto& p : r->paragraphs) {
        // Text-box labels would show up glued onto the anchoring paragraph, twice.
        EXPECT_EQ(p.text.find("\xe5\x9b\xbe"
                              "1"),
                  std::string::npos)
            << p.text;
    }
}

TEST(Corpus, trackedChangesReadAsAccepted)
{
    SKIP_WITHOUT_CORPUS();
    auto r = open("poitl-zh-tracked-changes-table.docx");
    ASSERT_TRUE(r);
    // The tag is split across several inserted runs; joined, it reads whole.
    EXPECT_TRUE(contains_text(*r, "{{"));
}

TEST(Corpus, chineseProseGivesSentences)
{
    SKIP_WITHOUT_CORPUS();
    // Only the sentence splitting is exercised here: the other arguments are empty and the
    // callback returns `nullptr` for any call. `create` yields a result holding a pointer, hence
    // the double dereference below.
    auto created =
        analysis::TextAIAnalyse::create((corpus_dir() / "chatchat-zh-psr-part12-explanation-wps.docx").string(), "", "",
                                        "", [](auto&&...) { return nullptr; });
    ASSERT_TRUE(created) << created.message();
    const auto& a = **created;
    const auto s1 = a.split_text(a.text_list2);
    // The second splitter must give at least as many pieces as the first.
    const auto s2 = a.split_text2(a.text_list2);
    EXPECT_GT(s1.size(), 20u);
    EXPECT_GE(s2.size(), s1.size());
    // Every piece from the first splitter must exceed 10 characters as counted by `char_count`,
    // not bytes.
    for (const auto& s : s1) EXPECT_GT(analysis::char_count(s), 10u);
}
