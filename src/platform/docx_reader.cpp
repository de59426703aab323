#include "platform/docx_reader.h"

#include "platform/ooxml.h"

#include <pugixml.hpp>

#include <cstring>
#include <unordered_map>

namespace platform {

namespace {

// Style id -> display name for paragraph styles, and the default paragraph style's name.
struct StyleTable {
    std::unordered_map<std::string, std::string> names;
    std::string default_name;

    const std::string& name_for(const char* id) const
    {
        if (id && *id) {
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

// Element names under the parse options used here: only elements have names (comments, processing
// instructions and declarations are not kept), so an empty name is text and a name check replaces a type check.
inline bool is_element(const char* name) { return *name != '\0'; }

// Markup compatibility: only the first mc:Choice of an mc:AlternateContent is read, never the fallback copy.
// read(choice, scope) returns false to stop everything (nesting too deep).
template <typename Read>
bool read_first_choice(const pugi::xml_node& alternate, const NsScope& scope, Read&& read)
{
    for (auto alt = alternate.first_child(); alt; alt = alt.next_sibling()) {
        const NsScope as = scope.enter(alt);
        if (as.local(alt, Ns::mc) == "Choice") return read(alt, as);
    }
    return true;
}

// Collects the plain text of one paragraph.
class ParagraphText {
public:
    explicit ParagraphText(std::string& out) : out_(out) {}

    // Walks the paragraph's content; depth counts nesting below the paragraph. False when nested too deep.
    bool walk(const pugi::xml_node& parent, const NsScope& scope, int depth)
    {
        if (depth > max_xml_depth) return false;
        NsScope declared;
        for (auto node = parent.first_child(); node; node = node.next_sibling()) {
            const char* qname = node.name();
            if (!is_element(qname)) continue;
            // Copy the scope only for the rare element that declares namespaces of its own.
            const bool own = NsScope::declares(node);
            if (own) declared = scope.enter(node);
            const NsScope& s = own ? declared : scope;
            Ns ns;
            const std::string_view name = s.resolve(qname, ns);
            if (ns == Ns::w) {
                if (name == "t") {
                    out_ += node.child_value();
                } else if (name == "tab" || name == "ptab") {
                    out_ += '\t';
                } else if (name == "br" || name == "cr") {
                    out_ += '\n';
                } else if (skipped(name)) {
                    // Formatting, deleted text, field codes and drawings (text boxes) carry no paragraph text.
                } else if (!walk(node, s, depth + 1)) {
                    return false;
                }
            } else if (ns == Ns::mc && name == "AlternateContent") {
                const auto choice = [&](const pugi::xml_node& alt, const NsScope& as) { return walk(alt, as, depth + 2); };
                if (!read_first_choice(node, s, choice)) return false;
            }
        }
        return true;
    }

private:
    static bool skipped(std::string_view name)
    {
        return name == "pPr" || name == "rPr" || name == "del" || name == "moveFrom" || name == "delText" ||
               name == "instrText" || name == "delInstrText" || name == "drawing" || name == "pict" ||
               name == "object" || name == "txbxContent" || name == "footnoteReference" ||
               name == "endnoteReference" || name == "commentReference" || name == "sdtPr" || name == "sdtEndPr" ||
               name == "customXmlPr" || name == "smartTagPr" || name == "p";
    }

    std::string& out_;
};

}  // namespace

struct DocxLoader {
    std::unique_ptr<DocxDocument> doc = std::make_unique<DocxDocument>();
    StyleTable styles;

    // Reads the paragraphs of a block container; false when nested too deep.
    bool block(const pugi::xml_node& parent, const NsScope& scope, int depth)
    {
        if (depth > max_xml_depth) return false;
        NsScope declared;
        for (auto node = parent.first_child(); node; node = node.next_sibling()) {
            const char* qname = node.name();
            if (!is_element(qname)) continue;
            const bool own = NsScope::declares(node);
            if (own) declared = scope.enter(node);
            const NsScope& s = own ? declared : scope;
            Ns ns;
            const std::string_view name = s.resolve(qname, ns);
            if (ns == Ns::w && name == "p") {
                if (!paragraph(node, s, depth)) return false;
            } else if (ns == Ns::w && (name == "tbl" || name == "tr" || name == "tc" || name == "sdt" ||
                                       name == "sdtContent" || name == "customXml" || name == "ins" ||
                                       name == "moveTo" || name == "smartTag")) {
                if (!block(node, s, depth + 1)) return false;
            } else if (ns == Ns::mc && name == "AlternateContent") {
                const auto choice = [&](const pugi::xml_node& alt, const NsScope& as) { return block(alt, as, depth + 1); };
                if (!read_first_choice(node, s, choice)) return false;
            }
        }
        return true;
    }

    void set_main_part(std::string name) { doc->main_part_ = std::move(name); }

    bool paragraph(const pugi::xml_node& p, const NsScope& s, int depth)
    {
        const char* style_id = nullptr;
        for (auto child = p.first_child(); child; child = child.next_sibling()) {
            Ns ns;
            if (s.resolve(child.name(), ns) != "pPr" || ns != Ns::w) continue;
            const NsScope ps = s.enter(child);
            for (auto prop = child.first_child(); prop; prop = prop.next_sibling()) {
                const NsScope ss = ps.enter(prop);
                if (ss.local(prop) == "pStyle") {
                    style_id = ss.attr(prop, "val").value();
                    break;
                }
            }
            break;
        }
        // Text gathers in one reused buffer, so each paragraph's string is allocated once at its final size.
        text.clear();
        if (!ParagraphText(text).walk(p, s, depth + 1)) return false;
        doc->paragraphs_.push_back({styles.name_for(style_id), text});
        return true;
    }

    std::string text;
};

namespace {

bool parse(std::string& xml, pugi::xml_document& doc, PackageError& error)
{
    // Parse in place: the text buffer becomes the tree's storage, no second copy of a large part. The parser
    // itself does not recurse; the walks below refuse nesting deeper than max_xml_depth where they go.
    const auto res = doc.load_buffer_inplace(xml.data(), xml.size(), xml_parse_options);
    if (!res) {
        error = PackageError::malformed_xml;
        return false;
    }
    return true;
}

DocxOpenResult load(std::string& document_xml, std::string* styles_xml, std::string main_part)
{
    DocxOpenResult result;
    DocxLoader loader;
    if (styles_xml && !styles_xml->empty()) {
        pugi::xml_document styles;
        if (!parse(*styles_xml, styles, result.error)) return result;
        loader.styles = read_styles(styles);
    }
    pugi::xml_document doc;
    if (!parse(document_xml, doc, result.error)) return result;
    const NsScope top;
    pugi::xml_node body;
    NsScope body_scope;
    for (auto root = doc.first_child(); root && !body; root = root.next_sibling()) {
        if (root.type() != pugi::node_element) continue;
        const NsScope rs = top.enter(root);
        if (rs.local(root) != "document") {
            result.error = PackageError::no_main_part;
            return result;
        }
        for (auto child = root.first_child(); child; child = child.next_sibling()) {
            const NsScope cs = rs.enter(child);
            if (cs.local(child) == "body") {
                body = child;
                body_scope = cs;
                break;
            }
        }
        if (!body) {
            // A document element without a body is an empty document, not an error.
            break;
        }
    }
    if (!doc.document_element()) {
        result.error = PackageError::malformed_xml;
        return result;
    }
    if (body && !loader.block(body, body_scope, 0)) {
        result.error = PackageError::too_deep;
        return result;
    }
    loader.set_main_part(std::move(main_part));
    result.document = std::move(loader.doc);
    return result;
}

}  // namespace

std::string find_main_part(const ZipReader& zip, PackageError& error)
{
    const std::string rels_name = zip.find("_rels/.rels");
    if (!rels_name.empty()) {
        auto rels_xml = zip.read(rels_name, error, 16 * 1024 * 1024);
        if (!rels_xml) return {};
        pugi::xml_document rels;
        if (!rels.load_buffer_inplace(rels_xml->data(), rels_xml->size(), pugi::parse_default)) {
            error = PackageError::malformed_xml;
            return {};
        }
        for (const auto& target : relationship_targets(rels, "/officeDocument")) {
            const std::string name = zip.find(resolve_part_name("", target));
            if (!name.empty()) return name;
        }
    }
    error = PackageError::no_main_part;
    return {};
}

std::string find_styles_part(const ZipReader& zip, const std::string& main_part)
{
    const std::string rels_name = zip.find(rels_part_name(main_part));
    if (rels_name.empty()) return {};
    PackageError error = PackageError::none;
    auto rels_xml = zip.read(rels_name, error, 16 * 1024 * 1024);
    if (!rels_xml) return {};
    pugi::xml_document rels;
    if (!rels.load_buffer_inplace(rels_xml->data(), rels_xml->size(), pugi::parse_default)) return {};
    for (const auto& target : relationship_targets(rels, "/styles")) {
        const std::string name = zip.find(resolve_part_name(main_part, target));
        if (!name.empty()) return name;
    }
    return {};
}

namespace {

DocxOpenResult open_package(const ZipReader& zip)
{
    DocxOpenResult result;
    const std::string main = find_main_part(zip, result.error);
    if (main.empty()) return result;
    auto document_xml = zip.read(main, result.error);
    if (!document_xml) return result;
    std::string styles_xml;
    const std::string styles_part = find_styles_part(zip, main);
    if (!styles_part.empty()) {
        auto s = zip.read(styles_part, result.error);
        if (!s) return result;
        styles_xml = std::move(*s);
    }
    return load(*document_xml, &styles_xml, main);
}

}  // namespace

DocxOpenResult open_docx(const std::string& path)
{
    DocxOpenResult result;
    auto zip = ZipReader::open_file(path, result.error);
    if (!zip) return result;
    return open_package(*zip);
}

DocxOpenResult open_docx_bytes(std::string_view bytes)
{
    DocxOpenResult result;
    auto zip = ZipReader::open_bytes(bytes, result.error);
    if (!zip) return result;
    return open_package(*zip);
}

DocxOpenResult parse_docx_xml(std::string document_xml, std::string styles_xml)
{
    return load(document_xml, &styles_xml, "word/document.xml");
}

}  // namespace platform
