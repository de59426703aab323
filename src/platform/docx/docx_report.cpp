#include "docx/docx_report.h"

#include "docx/docx_reader.h"
#include "docx/zip_reader.h"
#include "ooxml.h"
#include "package_writer.h"
#include "paragraph_walk.h"

#include <pugixml.hpp>
#include <zip.h>
#include <zlib.h>

#include "platform/file_lock.h"
#include "platform/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace platform {

namespace {

// Existing reports larger than this are not read into memory.
constexpr std::size_t max_report_bytes = 512u * 1024 * 1024;

const char* content_types_xml =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(</Types>)";

const char* package_rels_xml =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

const char* document_rels_xml =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

const char* heading_style_body =
    R"(<w:name w:val="heading 1"/><w:uiPriority w:val="9"/>)"
    R"(<w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="340" w:after="330" w:line="578" w:lineRule="auto"/>)"
    R"(<w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:bCs/><w:kern w:val="44"/><w:sz w:val="44"/><w:szCs w:val="44"/></w:rPr>)";

std::string styles_xml()
{
    return std::string(
               R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
               R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
               R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" w:eastAsia="SimSun" w:hAnsi="Times New Roman"/>)"
               R"(<w:kern w:val="2"/><w:sz w:val="21"/><w:szCs w:val="24"/><w:lang w:val="en-US" w:eastAsia="zh-CN"/></w:rPr></w:rPrDefault>)"
               R"(<w:pPrDefault/></w:docDefaults>)"
               R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/>)"
               R"(<w:pPr><w:widowControl w:val="0"/><w:jc w:val="both"/></w:pPr></w:style>)"
               R"(<w:style w:type="paragraph" w:styleId="Heading1">)") +
           heading_style_body + "</w:style></w:styles>";
}

const char* blank_document_xml =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>)"
    R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)"
    R"(<w:pgMar w:top="1440" w:right="1800" w:bottom="1440" w:left="1800" w:header="851" w:footer="992" w:gutter="0"/>)"
    R"(</w:sectPr></w:body></w:document>)";

// A sentence as a report gives it back when read: without the characters a document cannot carry (controls
// other than tab and line break, U+FFFE, U+FFFF) and without replacement characters, which stand for them or
// for bytes that were not UTF-8. Both sides of a comparison go through here, so how a writer cleans text does
// not change which entries count as the same.
std::string text_as_read_back(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_code_point(text, i);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0xFFFE || c == 0xFFFF || c == 0xFFFD) continue;
        append_utf8(out, c);
    }
    return out;
}

// Characters XML 1.0 cannot carry are dropped (xml_text); tabs and line breaks become their own elements,
// carriage returns go.
void append_text(pugi::xml_node run, const std::string& prefix, const std::string& raw)
{
    const std::string text = xml_text(raw);
    std::string chunk;
    auto flush = [&] {
        if (chunk.empty()) return;
        auto t = run.append_child((prefix + "t").c_str());
        t.append_attribute("xml:space") = "preserve";
        t.append_child(pugi::node_pcdata).set_value(chunk.c_str());
        chunk.clear();
    };
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\t' || c == '\n') {
            flush();
            run.append_child((prefix + (c == '\t' ? "tab" : "br")).c_str());
        } else if (u < 0x20) {
            continue;
        } else {
            chunk += c;
        }
    }
    flush();
}

void append_paragraphs(pugi::xml_node body, pugi::xml_node before, const std::string& prefix,
                       const std::string& heading_id, const std::vector<ReportParagraph>& paragraphs)
{
    for (const auto& para : paragraphs) {
        pugi::xml_node p = before ? body.insert_child_before((prefix + "p").c_str(), before)
                                  : body.append_child((prefix + "p").c_str());
        if (para.heading) {
            auto ppr = p.append_child((prefix + "pPr").c_str());
            ppr.append_child((prefix + "pStyle").c_str()).append_attribute((prefix + "val").c_str()) =
                heading_id.c_str();
        }
        for (const auto& run : para.runs) {
            auto r = p.append_child((prefix + "r").c_str());
            if (run.red) {
                auto rpr = r.append_child((prefix + "rPr").c_str());
                rpr.append_child((prefix + "color").c_str()).append_attribute((prefix + "val").c_str()) = "FF0000";
            }
            append_text(r, prefix, run.text);
        }
    }
}

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Finds the styleId of the paragraph style named "heading 1"; adds the style when the part lacks it.
// Returns whether the part changed.
bool ensure_heading_style(pugi::xml_document& styles, std::string& heading_id)
{
    const NsScope top;
    pugi::xml_node root;
    NsScope scope;
    for (auto n = styles.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        scope = top.enter(n);
        if (scope.local(n) == "styles") root = n;
        break;
    }
    if (!root) return false;
    std::map<std::string, bool> ids;
    for (auto style = root.first_child(); style; style = style.next_sibling()) {
        const NsScope s = scope.enter(style);
        if (s.local(style) != "style") continue;
        const std::string id = s.attr(style, "styleId").value();
        ids[id] = true;
        if (std::string_view(s.attr(style, "type").value()) != "paragraph") continue;
        for (auto child = style.first_child(); child; child = child.next_sibling()) {
            if (s.local(child) == "name" && iequals(s.enter(child).attr(child, "val").value(), "heading 1")) {
                heading_id = id;
                return false;
            }
        }
    }
    std::string id = "Heading1";
    for (int n = 2; ids.count(id); ++n) id = "Heading1x" + std::to_string(n);
    const std::string prefix = prefix_of(root);
    // Build the style under the part's own prefix by parsing a fragment written with "w:" and renaming.
    pugi::xml_document frag;
    const std::string xml = std::string(R"(<w:style xmlns:w="x" w:type="paragraph" w:styleId=")") + id + R"(">)" +
                            heading_style_body + "</w:style>";
    frag.load_string(xml.c_str());
    pugi::xml_node copy = root.append_copy(frag.first_child());
    copy.remove_attribute("xmlns:w");
    // Rename elements and attributes from "w:" to the part's prefix.
    struct Renamer : pugi::xml_tree_walker {
        std::string prefix;
        static std::string fix(const char* n, const std::string& p)
        {
            return std::strncmp(n, "w:", 2) == 0 ? p + (n + 2) : std::string(n);
        }
        bool for_each(pugi::xml_node& node) override
        {
            if (node.type() != pugi::node_element) return true;
            node.set_name(fix(node.name(), prefix).c_str());
            for (auto a = node.first_attribute(); a; a = a.next_attribute()) a.set_name(fix(a.name(), prefix).c_str());
            return true;
        }
    } renamer;
    renamer.prefix = prefix;
    copy.set_name(Renamer::fix(copy.name(), prefix).c_str());
    for (auto a = copy.first_attribute(); a; a = a.next_attribute()) a.set_name(Renamer::fix(a.name(), prefix).c_str());
    copy.traverse(renamer);
    heading_id = id;
    return true;
}

Outcome new_report(const std::vector<ReportParagraph>& paragraphs, std::string& out)
{
    pugi::xml_document doc;
    doc.load_string(blank_document_xml, keep_all);
    pugi::xml_node body = doc.document_element().child("w:body");
    append_paragraphs(body, body.child("w:sectPr"), "w:", "Heading1", paragraphs);
    ZipBuilder zip;
    if (!zip.ok() || !zip.add("[Content_Types].xml", content_types_xml) || !zip.add("_rels/.rels", package_rels_xml) ||
        !zip.add("word/_rels/document.xml.rels", document_rels_xml) || !zip.add("word/document.xml", serialize(doc)) ||
        !zip.add("word/styles.xml", styles_xml()) || !zip.finish(out))
        return fail(Status::report_not_built);
    return {};
}

// The paragraphs to append: given as they are, or entries of which only those the report lacks are appended.
struct Appending {
    std::vector<ReportParagraph> paragraphs;
    const std::vector<ReportEntry>* entries = nullptr;
    AppendedEntries result;

    // Keeps the entries whose keys are not in held (nor earlier in the list) as the paragraphs to append, and
    // adds their keys to held.
    void choose(std::set<std::string>& held)
    {
        if (!entries) return;
        for (const ReportEntry& entry : *entries) {
            if (!held.insert(entry_key(entry)).second) {
                ++result.held;
                continue;
            }
            paragraphs.insert(paragraphs.end(), entry.begin(), entry.end());
            ++result.written;
        }
    }
};

// Joins an entry's sentence and correction into its key. The separator is a control character, which
// text_as_read_back never leaves in either part.
std::string key_of(std::string_view sentence, std::string_view correction)
{
    return text_as_read_back(sentence) + '\x1f' + text_as_read_back(correction);
}

// The keys of the entries in a report's body: the text of the paragraph after each "错误写法" heading with the
// text of the paragraph after the "正确写法" heading that follows it. An entry whose correction was removed
// by hand counts with an empty one.
std::set<std::string> keys_in_body(const pugi::xml_node& body, const NsScope& scope)
{
    std::set<std::string> keys;
    enum class Next { other, sentence, correction_heading, correction } next = Next::other;
    std::string text, sentence;
    walk_paragraphs(body, scope, ParagraphPlace::body, [&](const pugi::xml_node& p, const NsScope& s, ParagraphPlace) {
        text.clear();
        walk_paragraph_text(p, s, [&](const pugi::xml_node&, std::string_view piece) { text += piece; });
        switch (next) {
        case Next::sentence:
            sentence = text;
            next = Next::correction_heading;
            return;
        case Next::correction:
            keys.insert(key_of(sentence, text));
            next = Next::other;
            return;
        case Next::correction_heading:
            if (text == "正确写法") {
                next = Next::correction;
                return;
            }
            keys.insert(key_of(sentence, {}));
            break;
        case Next::other: break;
        }
        next = text == "错误写法" ? Next::sentence : Next::other;
    });
    if (next == Next::correction_heading || next == Next::correction) keys.insert(key_of(sentence, {}));
    return keys;
}

// Replaces the body's elements before the first entry (the first "错误写法" paragraph) with the header's
// paragraphs.
void replace_header(pugi::xml_node body, const NsScope& bs, const std::string& prefix, const std::string& heading_id,
                    const std::vector<ReportParagraph>& header)
{
    std::vector<pugi::xml_node> before;
    pugi::xml_node first;
    std::string text;
    for (auto c = body.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const NsScope cs = bs.enter(c);
        const auto local = cs.local(c);
        if (local == "sectPr") {
            first = c;
            break;
        }
        if (local == "p") {
            text.clear();
            walk_paragraph_text(c, cs, [&](const pugi::xml_node&, std::string_view piece) { text += piece; });
            if (text == "错误写法") {
                first = c;
                break;
            }
        }
        before.push_back(c);
    }
    for (auto& node : before) body.remove_child(node);
    append_paragraphs(body, first, prefix, heading_id, header);
}

// Whether a file is still the one seen before: the same identity, size and modification time.
bool same_file(const FileInfo& a, const FileInfo& b)
{
    return a.kind == b.kind && a.volume == b.volume && a.index == b.index && a.size == b.size &&
           a.modified == b.modified;
}

}  // namespace

// A report's package as read or written last: the archive, its main part as text with the place where
// paragraphs go, and the keys of the entries it holds. Appending splices the new paragraphs in, so that the
// main part is neither parsed nor written out again.
struct KnownReport::State {
    std::optional<FileInfo> file;  // the file as it was; nothing: there was none
    std::set<std::string> keys;
    std::optional<ZipReader> zip;  // nothing for a missing or empty file
    std::string main;
    std::string prefix;      // of the main part's elements
    std::string heading_id;  // known once the styles part is known to hold "heading 1"
    // The main part as this writer writes it, in two: what comes before the place where paragraphs go (before
    // the body's closing section properties, or at the body's end) held deflated, with its crc, its size and
    // its last 32 KiB, from which the deflating of what follows goes on; and the rest, as text.
    std::string head_deflated;
    std::uint32_t head_crc = 0;
    std::uint64_t head_size = 0;
    std::string head_window;
    std::string tail;
};

KnownReport::KnownReport() = default;
KnownReport::~KnownReport() = default;
KnownReport::KnownReport(KnownReport&&) noexcept = default;
KnownReport& KnownReport::operator=(KnownReport&&) noexcept = default;

namespace {

using State = KnownReport::State;

// How much of what came before deflating may look back on.
constexpr std::size_t deflate_window = 32 * 1024;

// Raw deflate of text as the continuation of a stream whose last 32 KiB so far were window, appended to out:
// ended on a byte boundary without closing the stream (a sync flush), or closing it when last. Pieces made
// this way, each going on from the ones before, join into one stream.
bool deflate_piece(std::string_view window, std::string_view text, bool last, std::string& out)
{
    z_stream z{};
    // Level 1, as the package's other parts: a report is written on every save, and it costs little in size.
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    bool ok = window.empty() || deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(window.data()),
                                                     static_cast<uInt>(window.size())) == Z_OK;
    const std::size_t start = out.size();
    out.resize(start + deflateBound(&z, static_cast<uLong>(text.size())) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data() + start);
    z.avail_out = static_cast<uInt>(out.size() - start);
    const int code = ok ? deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH) : Z_STREAM_ERROR;
    ok = ok && (last ? code == Z_STREAM_END : code == Z_OK) && z.avail_in == 0;
    out.resize(ok ? out.size() - z.avail_out : start);
    deflateEnd(&z);
    return ok;
}

std::uint32_t crc_of(std::string_view text, std::uint32_t crc = 0)
{
    return static_cast<std::uint32_t>(
        crc32_z(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<z_size_t>(text.size())));
}

std::string last_window(std::string_view text)
{
    return std::string(text.substr(text.size() > deflate_window ? text.size() - deflate_window : 0));
}

// A report's main part read from its package: the archive, the part's name, its document parsed in place (in xml)
// and its body, made when missing, with the scope and prefix its elements take.
struct MainDocument {
    std::optional<ZipReader> zip;
    std::string main;
    std::string xml;
    pugi::xml_document doc;
    pugi::xml_node body;
    NsScope body_scope;
    std::string prefix;
};

Failure unreadable(Status why)
{
    Failure f = fail(Status::report_unreadable);
    f.cause = why;
    return f;
}

// Reads the main part of the package in bytes into m; report_unreadable (with the cause) when it is not a document
// this writer may extend. before_parse sees the part's text before the parse changes it.
Outcome read_main_document(std::string_view bytes, MainDocument& m,
                           const std::function<void(std::string_view)>& before_parse = {})
{
    auto zip = ZipReader::open_bytes(bytes);
    if (!zip) return unreadable(zip.status());
    const auto found = find_main_part(*zip);
    if (!found) return unreadable(found.status());
    m.main = *found;
    auto main_xml = zip->read(m.main);
    if (!main_xml) return unreadable(main_xml.status());
    m.xml = std::move(*main_xml);
    if (before_parse) before_parse(m.xml);
    if (!m.doc.load_buffer_inplace(m.xml.data(), m.xml.size(), keep_all) || !depth_within_limit(m.doc))
        return unreadable(Status::malformed_xml);
    pugi::xml_node root = m.doc.document_element();
    const NsScope rs = NsScope().enter(root);
    if (rs.local(root) != "document") return unreadable(Status::no_main_part);
    for (auto c = root.first_child(); c; c = c.next_sibling())
        if (rs.enter(c).local(c) == "body") m.body = c;
    m.prefix = prefix_of(root);
    if (!m.body) m.body = root.append_child((m.prefix + "body").c_str());
    m.body_scope = rs.enter(m.body);
    m.zip = std::move(*zip);
    return {};
}

// Reads a package into state: its main part parsed, the keys of its entries. report_unreadable (with the
// cause) when it is not a document this writer may extend.
Outcome load_report(std::string_view bytes, State& state)
{
    // A mark where paragraphs go, named as nothing in the part is.
    std::string mark_name = "cwx-append-here";
    MainDocument m;
    const Outcome read = read_main_document(bytes, m, [&](std::string_view xml) {
        for (int n = 2; xml.find(mark_name) != std::string_view::npos; ++n)
            mark_name = "cwx-append-here-" + std::to_string(n);
    });
    if (!read) return read;
    const std::string mark = "<?" + mark_name + "?>";
    state.main = m.main;
    state.prefix = m.prefix;
    pugi::xml_node body = m.body;
    const NsScope& bs = m.body_scope;
    state.keys = keys_in_body(body, bs);
    pugi::xml_node sect;
    for (auto c = body.last_child(); c; c = c.previous_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (bs.enter(c).local(c) == "sectPr") sect = c;
        break;
    }
    // The part written out once, with the mark; the mark is taken out again.
    pugi::xml_node place = sect ? body.insert_child_before(pugi::node_pi, sect) : body.append_child(pugi::node_pi);
    place.set_name(mark_name.c_str());
    const std::string text = serialize(m.doc, m.xml.size() + (1 << 16));
    const std::size_t at = text.rfind(mark);
    if (at == std::string::npos) return unreadable(Status::malformed_xml);
    const std::string_view head = std::string_view(text).substr(0, at);
    if (!deflate_piece({}, head, false, state.head_deflated)) return fail(Status::report_not_built);
    state.head_crc = crc_of(head);
    state.head_size = head.size();
    state.head_window = last_window(head);
    state.tail = text.substr(at + mark.size());
    state.zip = std::move(m.zip);
    return {};
}

struct TextWriter final : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// The paragraphs as the main part's text, under its prefix.
std::string paragraphs_text(const std::string& prefix, const std::string& heading_id,
                            const std::vector<ReportParagraph>& paragraphs)
{
    pugi::xml_document scratch;
    pugi::xml_node holder = scratch.append_child("holder");
    append_paragraphs(holder, {}, prefix, heading_id, paragraphs);
    TextWriter w;
    for (auto p = holder.first_child(); p; p = p.next_sibling()) p.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(w.out);
}

// The parts to replace so that the package's styles hold "heading 1" (none when they do), and its id.
Outcome heading_parts(const ZipReader& zip, const std::string& main, std::string& heading_id,
                      std::map<std::string, std::string>& replaced)
{
    heading_id = "Heading1";
    std::string styles_part = find_styles_part(zip, main);
    if (!styles_part.empty()) {
        auto styles_xml_text = zip.read(styles_part);
        if (!styles_xml_text) return unreadable(styles_xml_text.status());
        pugi::xml_document styles;
        if (!styles.load_buffer(styles_xml_text->data(), styles_xml_text->size(), keep_all))
            return unreadable(Status::malformed_xml);
        if (ensure_heading_style(styles, heading_id)) replaced[styles_part] = serialize(styles);
        return {};
    }
    // No styles part at all: add one, with its relationship and content type.
    const auto slash = main.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : main.substr(0, slash + 1);
    styles_part = dir + "styles.xml";
    for (int n = 2; !zip.find(styles_part).empty(); ++n) styles_part = dir + "styles" + std::to_string(n) + ".xml";
    // Only the heading: a default style added now would change how the old paragraphs look.
    replaced[styles_part] =
        std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
                    R"(<w:style w:type="paragraph" w:styleId="Heading1">)") +
        heading_style_body + "</w:style></w:styles>";
    const std::string rels_name = rels_part_name(main);
    const std::string stored_rels = zip.find(rels_name);
    std::optional<std::string> rels_xml;
    if (!stored_rels.empty()) {
        if (auto read = zip.read(stored_rels)) rels_xml = std::move(*read);
    }
    replaced[stored_rels.empty() ? rels_name : stored_rels] = add_relationship(
        rels_xml ? &*rels_xml : nullptr, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles",
        styles_part.substr(dir.size()));
    const std::string types_name = zip.find("[Content_Types].xml");
    if (!types_name.empty()) {
        if (auto types = zip.read(types_name))
            if (auto added = add_override(*types, styles_part,
                                          "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"))
                replaced[types_name] = std::move(*added);
    }
    return {};
}

// What the main part gains by an append: the paragraphs' text, deflated on from the part before them.
struct Growth {
    std::string deflated;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::string window;  // the last 32 KiB of the part up to the end of the paragraphs
};

// Appends the chosen paragraphs to the loaded report and builds the new package; growth is what the part
// before the rest gains. The state's keys then include the chosen entries': it is up to the caller to forget
// the state when the package is not saved, and to take growth into it when it is.
Outcome extend_report(State& state, Appending& appending, std::string& out, Growth& growth)
{
    appending.choose(state.keys);
    if (appending.paragraphs.empty()) return {};  // nothing new: the report stays as it is
    std::map<std::string, std::string> replaced;
    std::string heading_id = state.heading_id;
    if (heading_id.empty()) {
        if (const Outcome styled = heading_parts(*state.zip, state.main, heading_id, replaced); !styled) return styled;
    }
    const std::string added = paragraphs_text(state.prefix, heading_id, appending.paragraphs);
    growth.size = added.size();
    growth.crc = crc_of(added);
    growth.window = last_window(state.head_window + added);
    DeflatedPart main{state.main, state.head_deflated, 0, state.head_size + added.size() + state.tail.size()};
    if (!deflate_piece(state.head_window, added, false, growth.deflated)) return fail(Status::report_not_built);
    main.deflated += growth.deflated;
    if (!deflate_piece(growth.window, state.tail, true, main.deflated)) return fail(Status::report_not_built);
    main.crc = static_cast<std::uint32_t>(
        crc32_combine(crc32_combine(state.head_crc, growth.crc, static_cast<z_off_t>(added.size())), crc_of(state.tail),
                      static_cast<z_off_t>(state.tail.size())));
    if (!rebuild_package(*state.zip, std::move(replaced), std::move(main), out))
        return fail(Status::report_copy_failed);
    state.heading_id = heading_id;
    return {};
}

}  // namespace

std::string blank_report_package()
{
    std::string out;
    (void)new_report({}, out);
    return out;
}

namespace {

// What is at a report's path: nothing, or the file as file_info sees it.
using Seen = std::optional<FileInfo>;

// Whether state still describes what is at the path.
bool still_current(const State* state, const Seen& seen)
{
    if (!state) return false;
    if (!seen) return !state->file;
    return state->file && seen->kind == FileKind::regular && same_file(*state->file, *seen);
}

// The report at target read afresh into a new state; an empty file, when it may be written anew (entries),
// is loaded as holding nothing.
Result<std::unique_ptr<State>> read_report(const std::string& target, const Seen& seen, bool empty_is_blank)
{
    auto state = std::make_unique<State>();
    if (!seen) return state;
    const auto existing = read_file(target, max_report_bytes);
    if (!existing) {
        Failure f = fail(Status::report_read_failed, {}, existing.failure().code);
        f.cause = existing.status();
        return f;
    }
    if (!existing->empty() || !empty_is_blank) {
        if (const Outcome loaded = load_report(*existing, *state); !loaded) return loaded.failure();
    }
    state->file = seen;
    return state;
}

Outcome append(const std::string& path, Appending& appending, FileOps& ops, std::chrono::milliseconds lock_wait,
               KnownReport* known)
{
    const Result<ReplacedFile> file = replaced_file(path, Status::report_link_broken);
    if (!file) return file.failure();
    const std::string& folder = file->folder;
    const std::string& name = file->name;
    const std::string& target = file->target;

    // Read, extend and replace under one lock: two runs writing one report would otherwise each rename over
    // the other's work.
    const Result<FileLock> lock = FileLock::acquire(folder + "/" + lock_file_name_for(name), lock_wait);
    if (!lock) return lock.failure();
    remove_temporary_files_for(folder, name);

    std::unique_ptr<State> local;
    std::unique_ptr<State>& state = known ? known->state : local;
    const Seen seen = file_info(target);
    bool read_only = false;
    if (seen) {
        if (seen->kind == FileKind::folder) return fail(Status::report_is_folder, path);
        read_only = seen->kind == FileKind::regular && !may_replace(target);
        // Paragraphs given as they are always change the report; entries may all be there already, and a
        // read-only report that holds them needs no writing.
        if (read_only && !appending.entries) return fail(Status::report_read_only, path);
    }
    // What this writer read or wrote last stands while the file is the same; otherwise it is read again. A
    // report that is its own record and was emptied (0 bytes) holds nothing: it is written anew, like a
    // missing one.
    if (!still_current(state.get(), seen)) {
        state.reset();
        auto read = read_report(target, seen, appending.entries != nullptr);
        if (!read) return read.failure();
        state = std::move(*read);
    }

    std::string bytes;
    Growth growth;
    const bool extending = state->zip.has_value();
    if (extending) {
        if (const Outcome done = extend_report(*state, appending, bytes, growth); !done) {
            state.reset();
            return done;
        }
    } else {
        appending.choose(state->keys);
        if (const Outcome made = new_report(appending.paragraphs, bytes); !made) {
            state.reset();
            return made;
        }
    }
    if (appending.paragraphs.empty()) return {};
    // From here the state holds what was not saved, unless the save succeeds.
    if (read_only) {
        state.reset();
        return fail(Status::report_read_only, path);
    }
    if (const Outcome saved = replace_file_atomically(target, bytes, ops); !saved) {
        state.reset();
        return saved;
    }
    if (!known) return {};
    // Known from now on as written: the package, and the file it now is.
    const Seen written = file_info(target);
    if (!written || written->kind != FileKind::regular) {
        state.reset();
        return {};
    }
    if (extending) {
        auto zip = ZipReader::open_bytes(bytes);
        if (!zip) {
            state.reset();
            return {};
        }
        state->zip = std::move(*zip);
        state->head_deflated += growth.deflated;
        state->head_crc =
            static_cast<std::uint32_t>(crc32_combine(state->head_crc, growth.crc, static_cast<z_off_t>(growth.size)));
        state->head_size += growth.size;
        state->head_window = std::move(growth.window);
    } else {
        auto fresh = std::make_unique<State>();
        if (!load_report(bytes, *fresh)) {
            state.reset();
            return {};
        }
        state = std::move(fresh);
    }
    state->file = written;
    return {};
}

}  // namespace

Outcome KnownReport::refresh(const std::string& path)
{
    const Seen seen = file_info(path);
    if (seen && seen->kind == FileKind::folder) {
        state.reset();
        return fail(Status::report_is_folder, path);
    }
    if (still_current(state.get(), seen)) return {};
    state.reset();
    auto read = read_report(path, seen, true);
    if (!read) return read.failure();
    state = std::move(*read);
    return {};
}

bool KnownReport::holds(const std::string& key) const
{
    return state && state->keys.count(key) > 0;
}

Outcome append_to_report(const std::string& path, const std::vector<ReportParagraph>& paragraphs, FileOps& ops,
                         std::chrono::milliseconds lock_wait)
{
    Appending appending;
    appending.paragraphs = paragraphs;
    return append(path, appending, ops, lock_wait, nullptr);
}

Result<AppendedEntries> append_new_entries(const std::string& path, const std::vector<ReportEntry>& entries,
                                           FileOps& ops, std::chrono::milliseconds lock_wait, KnownReport* known)
{
    Appending appending;
    appending.entries = &entries;
    if (const Outcome done = append(path, appending, ops, lock_wait, known); !done) return done.failure();
    return appending.result;
}

Outcome set_report_header(const std::string& path, const std::vector<ReportParagraph>& header, FileOps& ops,
                          std::chrono::milliseconds lock_wait)
{
    const Result<ReplacedFile> file = replaced_file(path, Status::report_link_broken);
    if (!file) return file.failure();
    const std::string& target = file->target;
    const Result<FileLock> lock = FileLock::acquire(file->folder + "/" + lock_file_name_for(file->name), lock_wait);
    if (!lock) return lock.failure();
    remove_temporary_files_for(file->folder, file->name);

    // A header alone makes no report: a missing or emptied one is left as it is.
    const Seen seen = file_info(target);
    if (!seen || (seen->kind == FileKind::regular && seen->size == 0)) return {};
    if (seen->kind == FileKind::folder) return fail(Status::report_is_folder, path);
    if (seen->kind == FileKind::regular && !may_replace(target)) return fail(Status::report_read_only, path);
    const auto existing = read_file(target, max_report_bytes);
    if (!existing) {
        Failure f = fail(Status::report_read_failed, {}, existing.failure().code);
        f.cause = existing.status();
        return f;
    }
    // The header is rewritten once a check, so the whole main part is read and written here; appends of
    // entries keep to the spliced path.
    MainDocument m;
    if (const Outcome read = read_main_document(*existing, m); !read) return read;
    std::map<std::string, std::string> replaced;
    std::string heading_id;
    if (const Outcome styled = heading_parts(*m.zip, m.main, heading_id, replaced); !styled) return styled;
    replace_header(m.body, m.body_scope, m.prefix, heading_id, header);
    replaced[m.main] = serialize(m.doc);
    std::string bytes;
    if (!rebuild_package(*m.zip, std::move(replaced), bytes)) return fail(Status::report_copy_failed);
    return replace_file_atomically(target, bytes, ops);
}

std::string entry_key(const ReportEntry& entry)
{
    std::string sentence, correction;
    if (entry.size() > 1)
        for (const auto& run : entry[1].runs) sentence += run.text;
    if (entry.size() > 3)
        for (const auto& run : entry[3].runs) correction += run.text;
    return key_of(sentence, correction);
}

}  // namespace platform
