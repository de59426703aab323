// Writes small seed inputs for every fuzz target into one folder per target, from the test fixtures and
// from the documents in a folder of real .docx files.
#include "docx/docx_reader.h"
#include "docx/docx_report.h"
#include "docx/zip_reader.h"
#include "fixtures/docx_builder.h"
#include "platform/gbk.h"
#include "settings/config_file.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Upper bound for the seeds built from real documents: packages up to twice this size are copied
// whole, and the joined paragraph text and the joined XML parts are each kept within it.
constexpr std::size_t max_seed = 64 * 1024;

// Creates the target's folder first, so a target's first seed lands in a folder that may not exist
// yet.
void put(const fs::path& dir, const std::string& name, const std::string& bytes)
{
    fs::create_directories(dir);
    fixtures::write_file(dir / name, bytes);
}

// One body that reaches many reader paths: a paragraph with both the full stop and the semicolon,
// so both split modes find cuts; paragraphs given a second argument; a table cell; a hyperlink; a
// field; an insertion and a deletion; a tab and a break; and a content control.
std::string body_sample()
{
    return fixtures::para("这是一个用于测试的段落，其中包含了足够多的文字。第二句话在这里；分号之后还有内容。") +
           fixtures::para("标题", "Title") + fixtures::para("一级标题", "1") + "<w:tbl><w:tr><w:tc>" +
           fixtures::para("表格里的文字也要检查，看看是否正确。") +
           "</w:tc></w:tr></w:tbl>"
           "<w:p><w:hyperlink><w:r><w:t>链接文字</w:t></w:r></w:hyperlink><w:r><w:fldChar w:fldCharType=\"begin\"/>"
           "</w:r><w:r><w:instrText>PAGE</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
           "<w:ins><w:r><w:t>插入</w:t></w:r></w:ins><w:del><w:r><w:delText>删除</w:delText></w:r></w:del>"
           "<w:r><w:tab/><w:br/></w:r></w:p>"
           "<w:sdt><w:sdtContent>" +
           fixtures::para("内容控件里的段落。") + "</w:sdtContent></w:sdt>";
}

}  // namespace

// Expects exactly two arguments and returns 2 otherwise.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds DOCX_FOLDER OUT_FOLDER\n");
        return 2;
    }
    const fs::path docs = argv[1];
    const fs::path out = argv[2];

    // The same body in the three shapes the XML and package targets read: a zipped package,
    // document XML then NUL then styles XML, and the 'P' layout.
    put(out / "docx_package", "built.docx", fixtures::make_docx(body_sample()));
    put(out / "docx_xml", "built.xml", fixtures::document_xml(body_sample()) + '\0' + fixtures::styles_xml());
    const std::string nul(1, '\0');
    // Six NUL-separated fields after 'P': package relationships, main part relationships, main
    // part, styles, then an extra part's name and content, the order docx_package_fuzz cuts with
    // nul_fields(…, 6).
    put(out / "docx_package", "parts.bin",
        "P" + fixtures::package_rels() + nul + fixtures::document_rels() + nul + fixtures::document_xml(body_sample()) +
            nul + fixtures::styles_xml() + nul + "word/other.xml" + nul + "<x/>");

    put(out / "review", "built.docx", fixtures::make_docx(body_sample()));
    // A copy's body with our changes and others', side by side and nested.
    put(out / "copy_views", "sample.xml", body_sample());
    put(out / "copy_views", "nested.xml",
        "<w:p><w:r><w:t>甲方应当</w:t></w:r><w:ins w:id=\"1\" w:author=\"澄文匣\"><w:r><w:t>正</w:t></w:r>"
        "<w:del w:id=\"2\" w:author=\"澄文匣\"><w:r><w:delText>甲</w:delText></w:r></w:del></w:ins>"
        "<w:del w:id=\"3\" w:author=\"张三\"><w:ins w:id=\"4\" w:author=\"澄文匣\"><w:r><w:t>，</w:t></w:r></w:ins>"
        "<w:r><w:delText>,</w:delText></w:r></w:del><w:r><w:t>按时付款。</w:t></w:r></w:p>" +
            fixtures::para("甲方应当按时付款，逾期按日计息。"));
    // The report target's 'P' seed has only four fields, matching its nul_fields(…, 4) and its
    // lack of an extra part.
    put(out / "report", "blank.docx", platform::blank_report_package());
    put(out / "report", "document.docx", fixtures::make_docx(body_sample()));
    put(out / "report", "parts.bin",
        "P" + fixtures::package_rels() + nul + fixtures::document_rels() + nul + fixtures::document_xml(body_sample()) +
            nul + fixtures::styles_xml());
    // Two configs that differ in the last flag, plus one with every field empty.
    put(out / "config", "plain.pkl", settings::encode_config({"12345678", "abcdefghijklmnopqrstuvwx", {}, false}));
    put(out / "config", "semicolon.pkl", settings::encode_config({"87654321", "ABCDEFGHIJKLMNOPQRSTUVWX", {}, true}));
    put(out / "config", "empty.pkl", settings::encode_config({"", "", {}, false}));

    // Reply seeds in the 'R' layout: the flag '2' gives status 200, while error.bin's byte 0x01
    // gives 400 + 1 % 200 = 401. The body is GBK-encoded because reply_fuzz decodes it before
    // parsing. built.bin starts with 'B', so it goes to the random-reply branch.
    const std::string reply =
        "{\"log_id\":1,\"text\":\"我们今天去公圆玩。\",\"item\":{\"vec_fragment\":[{\"ori_frag\":\"公圆\","
        "\"correct_frag\":\"公园\",\"begin_pos\":10,\"end_pos\":14}],\"score\":0.9,"
        "\"correct_query\":\"我们今天去公园玩。\"}}";
    put(out / "reply", "ok.bin", "R2我们今天去公圆玩。" + std::string(1, '\0') + platform::gbk_encode(reply).bytes);
    put(out / "reply", "error.bin",
        "R\x01句子" + std::string(1, '\0') + "{\"error_code\":110,\"error_msg\":\"Access token invalid\"}");
    put(out / "reply", "built.bin", "B我们今天去公圆玩。\x0a\x0e\x02");
    put(out / "checker", "marks.txt",
        std::string("他说：“我们明天开会。”然后大家再接再励,把文件的的编制做好。。") + nul +
            "会议决定（详见附件 第1部分，由技术部负责实施.\n按装\t安装\t例句按装。\t例句安装。" + nul +
            "[1] 陈登原. 国史旧闻: 第1卷[M]. 北京: 中华书局, 2000: 29.");

    // Counts every .docx found, even ones too big or unreadable, so one stem names the same source
    // file in every target folder.
    std::size_t n = 0;
    std::error_code ec;
    // With the error_code overload, a missing or unreadable folder gives an empty loop instead of
    // an exception.
    for (const auto& entry : fs::directory_iterator(docs, ec)) {
        if (entry.path().extension() != ".docx") continue;
        const std::string stem = std::to_string(n++);
        // Small packages whole; libFuzzer would cut bigger ones short, leaving only a damaged zip.
        if (entry.file_size(ec) <= 2 * max_seed) {
            const std::string bytes = fixtures::read_file(entry.path());
            put(out / "docx_package", stem, bytes);
            put(out / "report", stem, bytes);  // any document may be the report a finding is added to
            put(out / "review", stem, bytes);
        }
        // Paragraph texts, NUL-separated, for the splitter.
        if (const auto doc = platform::open_docx(entry.path().string())) {
            std::string text;
            for (const auto& p : doc->paragraphs) {
                if (text.size() + p.text.size() + 1 > max_seed) break;
                text += p.text;
                text += '\0';
            }
            put(out / "split", stem, text);
            put(out / "checker", stem, text);
        }
        // The two XML parts, when small enough to be mutated whole.
        const auto zip = platform::ZipReader::open_file(entry.path().string());
        if (!zip) continue;
        const auto main = platform::find_main_part(*zip);
        if (!main) continue;
        const auto document = zip->read(*main);
        if (!document) continue;
        // With no styles part, styles stays empty; the seed still ends with a NUL, so
        // docx_xml_fuzz reads an empty styles part.
        const std::string styles_part = platform::find_styles_part(*zip, *main);
        std::string styles;
        if (!styles_part.empty()) {
            if (auto s = zip->read(styles_part)) styles = std::move(*s);
        }
        // The +1 is the NUL between the two parts.
        if (document->size() + styles.size() + 1 <= max_seed) put(out / "docx_xml", stem, *document + '\0' + styles);
    }
    std::printf("seeds written to %s (%zu documents)\n", out.c_str(), n);
    return 0;
}
