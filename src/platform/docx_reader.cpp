#include "platform/docx_reader.h"

#include "platform/inflating_part.h"
#include "platform/ooxml.h"
#include "platform/xml_pull.h"

#include <pugixml.hpp>

#include <cstring>
#include <unordered_map>

namespace platform {

namespace {

// Style id -> display name for paragraph styles, and the default paragraph style's name.
struct StyleTable {
    std::unordered_map<std::string, std::string> names;
    std::string default_name;

    const std::string& name_for(const std::string& id) const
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

}  // namespace

// Reads the paragraphs of a main document part while it is scanned, without building a tree.
struct DocxLoader {
    using Token = XmlPull::Token;

    std::unique_ptr<DocxDocument> doc = std::make_unique<DocxDocument>();
    StyleTable styles;

    // Reads the whole part; what made it unusable, or none.
    PackageError read(XmlPull& xml)
    {
        xml_ = &xml;
        bool first_root = true;
        bool is_document = false;
        bool body_read = false;
        for (;;) {
            const Token t = pull();
            if (t == Token::eof) break;
            if (t == Token::text || t == Token::end) continue;
            if (t != Token::start) return failure();
            const std::size_t depth = xml.depth();
            bool handled = false;
            if (depth == 1 && first_root) {
                // Only the first top-level element counts, and it must be the document.
                first_root = false;
                is_document = xml.ns() == Ns::w && xml.local() == "document";
                handled = is_document;
            } else if (depth == 2 && is_document && !body_read && xml.ns() == Ns::w && xml.local() == "body") {
                body_read = true;
                if (!block()) return failure();
                handled = true;
            }
            if (!handled && !skip()) return failure();
        }
        // A document element without a body is an empty document, not an error.
        return is_document ? PackageError::none : PackageError::no_main_part;
    }

    void set_main_part(std::string name) { doc->main_part_ = std::move(name); }

private:
    Token pull() { return last_ = xml_->next(); }
    bool skip() { return (last_ = xml_->skip_element()) == Token::end; }
    PackageError failure() const
    {
        return last_ == Token::too_deep ? PackageError::too_deep : PackageError::malformed_xml;
    }

    // Calls each(), positioned on a child's start tag, for every child element of the element just started,
    // until its end; false when the part stops being readable.
    template <typename Each>
    bool children(Each&& each)
    {
        for (;;) {
            const Token t = pull();
            if (t == Token::end) return true;
            if (t == Token::text) continue;
            if (t != Token::start || !each()) return false;
        }
    }

    // Markup compatibility: only the first mc:Choice of an mc:AlternateContent is read, never the fallback copy.
    template <typename Read>
    bool alternate(Read&& read)
    {
        bool chosen = false;
        return children([&] {
            if (chosen || xml_->ns() != Ns::mc || xml_->local() != "Choice") return skip();
            chosen = true;
            return read();
        });
    }

    // The content of a block container: paragraphs, tables, block-level content controls.
    bool block()
    {
        return children([&] {
            const std::string_view name = xml_->local();
            if (xml_->ns() == Ns::w) {
                if (name == "p") return paragraph();
                if (name == "tbl" || name == "tr" || name == "tc" || name == "sdt" || name == "sdtContent" ||
                    name == "customXml" || name == "ins" || name == "moveTo" || name == "smartTag")
                    return block();
            } else if (xml_->ns() == Ns::mc && name == "AlternateContent") {
                return alternate([&] { return block(); });
            }
            return skip();
        });
    }

    bool paragraph()
    {
        // Text gathers in one reused buffer, so each paragraph's string is allocated once at its final size.
        text_.clear();
        style_id_.clear();
        bool properties_read = false;
        const bool ok = children([&] {
            if (!properties_read && xml_->ns() == Ns::w && xml_->local() == "pPr") {
                properties_read = true;
                return paragraph_properties();
            }
            return run_content();
        });
        if (!ok) return false;
        doc->paragraphs_.push_back({styles.name_for(style_id_), text_});
        return true;
    }

    bool paragraph_properties()
    {
        bool found = false;
        return children([&] {
            if (!found && xml_->ns() == Ns::w && xml_->local() == "pStyle") {
                found = true;
                if (!xml_->attribute("val", Ns::w, style_id_)) style_id_.clear();
            }
            return skip();
        });
    }

    // One element inside a paragraph, positioned on its start tag.
    bool run_content()
    {
        const std::string_view name = xml_->local();
        if (xml_->ns() == Ns::w) {
            if (name == "t") return run_text();
            if (name == "tab" || name == "ptab") {
                text_ += '\t';
                return skip();
            }
            if (name == "br" || name == "cr") {
                text_ += '\n';
                return skip();
            }
            if (skipped(name)) return skip();
            return children([&] { return run_content(); });
        }
        if (xml_->ns() == Ns::mc && name == "AlternateContent")
            return alternate([&] { return children([&] { return run_content(); }); });
        return skip();
    }

    // The characters of a w:t element; markup nested in it carries none.
    bool run_text()
    {
        for (;;) {
            const Token t = pull();
            if (t == Token::end) return true;
            if (t == Token::text) xml_->append_text(text_);
            else if (t != Token::start || !skip()) return false;
        }
    }

    // Formatting, deleted text, field codes, drawings (text boxes) and nested paragraphs carry no paragraph text.
    static bool skipped(std::string_view name)
    {
        // Grouped by length: this is asked for nearly every element of a paragraph.
        switch (name.size()) {
        case 1: return name == "p";
        case 3: return name == "pPr" || name == "rPr" || name == "del";
        case 4: return name == "pict";
        case 5: return name == "sdtPr";
        case 6: return name == "object";
        case 7: return name == "delText" || name == "drawing";
        case 8: return name == "moveFrom" || name == "sdtEndPr";
        case 9: return name == "instrText";
        case 10: return name == "smartTagPr";
        case 11: return name == "txbxContent" || name == "customXmlPr";
        case 12: return name == "delInstrText";
        case 16: return name == "commentReference" || name == "endnoteReference";
        case 17: return name == "footnoteReference";
        default: return false;
        }
    }

    XmlPull* xml_ = nullptr;
    Token last_ = Token::eof;
    std::string text_;
    std::string style_id_;
};

namespace {

// Fills the loader's style table from the styles part (which may be absent: empty); why it cannot, if it cannot.
PackageError load_styles(DocxLoader& loader, std::string& styles_xml)
{
    if (styles_xml.empty()) return PackageError::none;
    // The styles part is small: a tree is the simple way to look styles up.
    pugi::xml_document styles;
    if (!styles.load_buffer_inplace(styles_xml.data(), styles_xml.size(), xml_parse_options))
        return PackageError::malformed_xml;
    loader.styles = read_styles(styles);
    return PackageError::none;
}

DocxOpenResult outcome(DocxLoader& loader, PackageError error, std::string main_part)
{
    DocxOpenResult result;
    result.error = error;
    if (error == PackageError::none) {
        loader.set_main_part(std::move(main_part));
        result.document = std::move(loader.doc);
    }
    return result;
}

// The main part can be large: it is read in one pass as it is scanned, with no tree in memory.
PackageError read_main_part(DocxLoader& loader, std::string_view document_xml)
{
    std::string converted;
    XmlPull xml(to_utf8_xml(document_xml, converted));
    return loader.read(xml);
}

DocxOpenResult load(std::string_view document_xml, std::string& styles_xml, std::string main_part)
{
    DocxLoader loader;
    PackageError error = load_styles(loader, styles_xml);
    if (error == PackageError::none) error = read_main_part(loader, document_xml);
    return outcome(loader, error, std::move(main_part));
}

// Reads the main part while it is being inflated.
PackageError read_arriving(DocxLoader& loader, InflatingPart& part)
{
    bool complete = false;
    std::size_t have = 0;
    while (have < 4 && !complete) have = part.wait(have, complete);
    if (is_utf16_xml(std::string_view(part.data(), have))) {
        // Converted whole before reading. A damaged entry is reported by the caller.
        if (part.finish() != PackageError::none) return PackageError::none;
        return read_main_part(loader, part.bytes());
    }
    XmlPull xml(part);
    return loader.read(xml);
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
    // The styles part first: the archive serves one reader at a time, and the main part is inflated on a worker
    // thread while it is read.
    std::string styles_xml;
    PackageError styles_error = PackageError::none;
    const std::string styles_part = find_styles_part(zip, main);
    if (!styles_part.empty()) {
        if (auto s = zip.read(styles_part, styles_error)) styles_xml = std::move(*s);
    }
    const auto size = zip.declared_size(main);
    if (!size || *size == 0 || *size > max_part_size) {
        // No size to inflate into (or one read() refuses): the part is read whole first.
        auto document_xml = zip.read(main, result.error);
        if (!document_xml) return result;
        if (styles_error != PackageError::none) {
            result.error = styles_error;
            return result;
        }
        return load(*document_xml, styles_xml, main);
    }
    DocxLoader loader;
    InflatingPart part(zip, main, static_cast<std::size_t>(*size));
    PackageError error = styles_error != PackageError::none ? styles_error : load_styles(loader, styles_xml);
    if (error == PackageError::none) error = read_arriving(loader, part);
    // A part that did not inflate whole and intact is reported as such, whatever reading it made of it.
    const PackageError inflated = part.finish();
    return outcome(loader, inflated != PackageError::none ? inflated : error, main);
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
    return load(document_xml, styles_xml, "word/document.xml");
}

}  // namespace platform
