#include "docx/docx_reader.h"

#include "platform/atomic_file.h"
#include "platform/file_system.h"

#include <cerrno>

#include "ooxml.h"
#include "paragraph_walk.h"

#include <pugixml.hpp>

#include <unordered_map>

namespace platform {

namespace {

// Style id -> display name for paragraph styles, and the default paragraph style's name.
struct StyleTable {
    // Looked up by the id as it stands in the tree, without making a string of it.
    struct Hash : std::hash<std::string_view> {
        using is_transparent = void;
    };
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> names;
    std::string default_name;

    const std::string& name_for(std::string_view id) const
    {
        if (!id.empty()) {
            const auto it = names.find(id);
            if (it != names.end()) return it->second;
        }
        // No style, or an id the table does not define: the paragraph falls back to the default style.
        return default_name;
    }
};

StyleTable read_styles(const pugi::xml_document& doc)
{
    StyleTable table;
    const NsScope top;
    for (auto root = doc.first_child(); root; root = root.next_sibling()) {
        if (root.type() != pugi::node_element) continue;
        const NsScope scope = top.enter(root);
        if (scope.local(root) != "styles") continue;
        for (auto style = root.first_child(); style; style = style.next_sibling()) {
            const NsScope s = scope.enter(style);
            if (s.local(style) != "style") continue;
            if (std::string_view(s.attr(style, "type").value()) != "paragraph") continue;
            std::string name;
            for (auto child = style.first_child(); child; child = child.next_sibling()) {
                if (s.local(child) == "name") {
                    name = s.enter(child).attr(child, "val").value();
                    break;
                }
            }
            const std::string id = s.attr(style, "styleId").value();
            const auto def = s.attr(style, "default");
            if (def && on_off(def) && table.default_name.empty()) table.default_name = name;
            table.names.emplace(id, std::move(name));
        }
    }
    return table;
}

// The style id a paragraph refers to: the first w:pStyle of its first w:pPr.
std::string_view paragraph_style_id(const pugi::xml_node& p, const NsScope& scope)
{
    for (auto child = p.first_child(); child; child = child.next_sibling()) {
        const NsScope cs = scope.enter(child);
        if (cs.local(child) != "pPr") continue;
        for (auto prop = child.first_child(); prop; prop = prop.next_sibling()) {
            const NsScope ps = cs.enter(prop);
            if (ps.local(prop) == "pStyle") return ps.attr(prop, "val").value();
        }
        break;
    }
    return {};
}

// Parses a part into a tree. pugixml takes UTF-8 and UTF-16 (with or without a byte order mark) itself;
// the tree keeps whitespace-only text such as <w:t> </w:t>.
Outcome parse(std::string& xml, pugi::xml_document& doc)
{
    // In place: the text buffer becomes the tree's storage, no second copy of a large part.
    if (!doc.load_buffer_inplace(xml.data(), xml.size(), xml_parse_options)) return fail(Status::malformed_xml);
    // A well-formed document has exactly one top-level element.
    int roots = 0;
    for (auto node = doc.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_element) ++roots;
    if (roots != 1) return fail(Status::malformed_xml);
    // The walks recurse; nesting no real document comes near is refused before they start.
    if (!depth_within_limit(doc)) return fail(Status::too_deep);
    return {};
}

Result<Document> load(std::string& document_xml, std::string& styles_xml, std::string main_part)
{
    StyleTable styles;
    if (!styles_xml.empty()) {
        pugi::xml_document styles_doc;
        if (const Outcome parsed = parse(styles_xml, styles_doc); !parsed) return parsed.failure();
        styles = read_styles(styles_doc);
    }
    pugi::xml_document doc;
    if (const Outcome parsed = parse(document_xml, doc); !parsed) return parsed.failure();
    const pugi::xml_node root = doc.document_element();
    const NsScope root_scope = NsScope().enter(root);
    if (root_scope.local(root) != "document") return fail(Status::no_main_part);

    Document out;
    out.main_part = std::move(main_part);
    for (auto child = root.first_child(); child; child = child.next_sibling()) {
        const NsScope body_scope = root_scope.enter(child);
        if (body_scope.local(child) != "body") continue;
        std::string text;
        walk_paragraphs(child, body_scope, ParagraphPlace::body,
                        [&](const pugi::xml_node& p, const NsScope& s, ParagraphPlace place) {
                            text.clear();
                            walk_paragraph_text(p, s,
                                                [&](const pugi::xml_node&, std::string_view piece) { text += piece; });
                            out.paragraphs.push_back({styles.name_for(paragraph_style_id(p, s)), text, place});
                        });
        // Only the first body counts. A document element without one is an empty document, not an error.
        break;
    }
    return out;
}

Result<Document> open_package(const ZipReader& zip)
{
    auto main = find_main_part(zip);
    if (!main) return main.failure();
    auto document_xml = zip.read(*main);
    if (!document_xml) return document_xml.failure();
    std::string styles_xml;
    if (const std::string styles_part = find_styles_part(zip, *main); !styles_part.empty()) {
        auto s = zip.read(styles_part);
        if (!s) return s.failure();
        styles_xml = std::move(*s);
    }
    return load(*document_xml, styles_xml, *main);
}

}  // namespace

Result<std::string> find_main_part(const ZipReader& zip)
{
    const std::string rels_name = zip.find("_rels/.rels");
    if (!rels_name.empty()) {
        auto rels_xml = zip.read(rels_name, 16 * 1024 * 1024);
        if (!rels_xml) return rels_xml.failure();
        pugi::xml_document rels;
        if (!rels.load_buffer_inplace(rels_xml->data(), rels_xml->size(), pugi::parse_default))
            return fail(Status::malformed_xml);
        for (const auto& target : relationship_targets(rels, "/officeDocument")) {
            std::string name = zip.find(resolve_part_name("", target));
            if (!name.empty()) return name;
        }
    }
    return fail(Status::no_main_part);
}

std::string find_styles_part(const ZipReader& zip, const std::string& main_part)
{
    const std::string rels_name = zip.find(rels_part_name(main_part));
    if (rels_name.empty()) return {};
    auto rels_xml = zip.read(rels_name, 16 * 1024 * 1024);
    if (!rels_xml) return {};
    pugi::xml_document rels;
    if (!rels.load_buffer_inplace(rels_xml->data(), rels_xml->size(), pugi::parse_default)) return {};
    for (const auto& target : relationship_targets(rels, "/styles")) {
        std::string name = zip.find(resolve_part_name(main_part, target));
        if (!name.empty()) return name;
    }
    return {};
}

Result<Document> open_docx(const std::string& path)
{
    auto zip = ZipReader::open_file(path);
    if (!zip) return zip.failure();
    return open_package(*zip);
}

Result<std::string> read_package_file(const std::string& path)
{
    const auto info = file_info(path);
    if (!info) return fail((errno == ENOENT || errno == ENOTDIR) ? Status::file_not_found : Status::file_unreadable);
    if (info->kind != FileKind::regular) return fail(Status::file_unreadable);
    if (info->size == 0) return fail(Status::not_zip);
    // Past any real document; the reader's limits on each part stop far smaller ones.
    constexpr std::size_t max_package_bytes = 512u * 1024 * 1024;
    auto bytes = read_file(path, max_package_bytes);
    if (!bytes) return fail(bytes.status() == Status::file_too_large ? Status::file_too_large : Status::file_unreadable);
    return bytes;
}

Result<Document> open_docx_bytes(std::string_view bytes)
{
    auto zip = ZipReader::open_bytes(bytes);
    if (!zip) return zip.failure();
    return open_package(*zip);
}

Result<Document> parse_docx_xml(std::string document_xml, std::string styles_xml)
{
    return load(document_xml, styles_xml, "word/document.xml");
}

}  // namespace platform
