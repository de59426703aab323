#include "docx/docx_report.h"

#include "docx/docx_reader.h"
#include "docx/zip_reader.h"
#include "ooxml.h"
#include "package_writer.h"
#include "paragraph_walk.h"

#include <pugixml.hpp>
#include <zip.h>

#include "platform/file_lock.h"
#include "platform/utf8.h"

#include <cstdlib>
#include <cstring>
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

    // Keeps the entries whose keys are not in held (nor earlier in the list) as the paragraphs to append.
    void choose(std::set<std::string> held)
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

Outcome extend_report(const std::string& existing, Appending& appending, std::string& out)
{
    auto refuse = [](Status why) {
        Failure f = fail(Status::report_unreadable);
        f.cause = why;
        return f;
    };
    auto zip = ZipReader::open_bytes(existing);
    if (!zip) return refuse(zip.status());
    const auto found = find_main_part(*zip);
    if (!found) return refuse(found.status());
    const std::string& main = *found;
    auto main_xml = zip->read(main);
    if (!main_xml) return refuse(main_xml.status());

    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(main_xml->data(), main_xml->size(), keep_all) || !depth_within_limit(doc))
        return refuse(Status::malformed_xml);
    const NsScope top;
    pugi::xml_node root = doc.document_element();
    const NsScope rs = top.enter(root);
    if (rs.local(root) != "document") return refuse(Status::no_main_part);
    pugi::xml_node body;
    for (auto c = root.first_child(); c; c = c.next_sibling())
        if (rs.enter(c).local(c) == "body") body = c;
    const std::string prefix = prefix_of(root);
    if (!body) body = root.append_child((prefix + "body").c_str());
    const NsScope bs = rs.enter(body);
    appending.choose(keys_in_body(body, bs));
    if (appending.paragraphs.empty()) return {};  // nothing new: the report stays as it is
    const std::vector<ReportParagraph>& paragraphs = appending.paragraphs;
    pugi::xml_node sect;
    for (auto c = body.last_child(); c; c = c.previous_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (bs.enter(c).local(c) == "sectPr") sect = c;
        break;
    }

    // The styles part: reuse its "heading 1", or add one.
    std::map<std::string, std::string> replaced;
    std::string heading_id = "Heading1";
    std::string styles_part = find_styles_part(*zip, main);
    if (!styles_part.empty()) {
        auto styles_xml_text = zip->read(styles_part);
        if (!styles_xml_text) return refuse(styles_xml_text.status());
        pugi::xml_document styles;
        if (!styles.load_buffer(styles_xml_text->data(), styles_xml_text->size(), keep_all))
            return refuse(Status::malformed_xml);
        if (ensure_heading_style(styles, heading_id)) replaced[styles_part] = serialize(styles);
    } else {
        // No styles part at all: add one, with its relationship and content type.
        const auto slash = main.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : main.substr(0, slash + 1);
        styles_part = dir + "styles.xml";
        for (int n = 2; !zip->find(styles_part).empty(); ++n) styles_part = dir + "styles" + std::to_string(n) + ".xml";
        // Only the heading: a default style added now would change how the old paragraphs look.
        replaced[styles_part] =
            std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                        R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
                        R"(<w:style w:type="paragraph" w:styleId="Heading1">)") +
            heading_style_body + "</w:style></w:styles>";
        const std::string rels_name = rels_part_name(main);
        const std::string stored_rels = zip->find(rels_name);
        std::optional<std::string> rels_xml;
        if (!stored_rels.empty()) {
            if (auto read = zip->read(stored_rels)) rels_xml = std::move(*read);
        }
        replaced[stored_rels.empty() ? rels_name : stored_rels] =
            add_relationship(rels_xml ? &*rels_xml : nullptr,
                             "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles",
                             styles_part.substr(dir.size()));
        const std::string types_name = zip->find("[Content_Types].xml");
        if (!types_name.empty()) {
            if (auto types = zip->read(types_name))
                if (auto added = add_override(
                        *types, styles_part, "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"))
                    replaced[types_name] = std::move(*added);
        }
    }

    append_paragraphs(body, sect, prefix, heading_id, paragraphs);
    replaced[main] = serialize(doc);

    if (!rebuild_package(*zip, std::move(replaced), out)) return fail(Status::report_copy_failed);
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

Outcome append(const std::string& path, Appending& appending, FileOps& ops, std::chrono::milliseconds lock_wait)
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

    std::string bytes;
    // A report that is its own record and was emptied (0 bytes) holds nothing: it is written anew, like a
    // missing one.
    bool extended = false;
    bool read_only = false;
    if (const auto info = file_info(target)) {
        if (info->kind == FileKind::folder) return fail(Status::report_is_folder, path);
        read_only = info->kind == FileKind::regular && !may_replace(target);
        // Paragraphs given as they are always change the report; entries may all be there already, and a
        // read-only report that holds them needs no writing.
        if (read_only && !appending.entries) return fail(Status::report_read_only, path);
        const auto existing = read_file(target, max_report_bytes);
        if (!existing) {
            Failure f = fail(Status::report_read_failed, {}, existing.failure().code);
            f.cause = existing.status();
            return f;
        }
        if (!existing->empty() || !appending.entries) {
            if (const Outcome done = extend_report(*existing, appending, bytes); !done) return done;
            extended = true;
        }
    }
    if (!extended) {
        appending.choose({});
        if (const Outcome made = new_report(appending.paragraphs, bytes); !made) return made;
    }
    if (appending.paragraphs.empty()) return {};
    if (read_only) return fail(Status::report_read_only, path);
    return replace_file_atomically(target, bytes, ops);
}

}  // namespace

Outcome append_to_report(const std::string& path, const std::vector<ReportParagraph>& paragraphs, FileOps& ops,
                         std::chrono::milliseconds lock_wait)
{
    Appending appending;
    appending.paragraphs = paragraphs;
    return append(path, appending, ops, lock_wait);
}

Result<AppendedEntries> append_new_entries(const std::string& path, const std::vector<ReportEntry>& entries,
                                           FileOps& ops, std::chrono::milliseconds lock_wait)
{
    Appending appending;
    appending.entries = &entries;
    if (const Outcome done = append(path, appending, ops, lock_wait); !done) return done.failure();
    return appending.result;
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

Result<std::set<std::string>> report_entry_keys(const std::string& path)
{
    if (const auto info = file_info(path); !info || (info->kind == FileKind::regular && info->size == 0))
        return std::set<std::string>{};
    auto bytes = read_file(path, max_report_bytes);
    if (!bytes) return bytes.failure();
    auto zip = ZipReader::open_bytes(*bytes);
    if (!zip) return zip.failure();
    const auto main = find_main_part(*zip);
    if (!main) return main.failure();
    auto xml = zip->read(*main);
    if (!xml) return xml.failure();
    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(xml->data(), xml->size(), xml_parse_options)) return fail(Status::malformed_xml);
    if (!depth_within_limit(doc)) return fail(Status::too_deep);
    const pugi::xml_node root = doc.document_element();
    const NsScope rs = NsScope().enter(root);
    for (auto c = root.first_child(); c; c = c.next_sibling())
        if (rs.enter(c).local(c) == "body") return keys_in_body(c, rs.enter(c));
    return std::set<std::string>{};
}

}  // namespace platform
