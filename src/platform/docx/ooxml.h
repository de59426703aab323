#pragma once

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The namespaces this program tells apart; everything else is `other`.
enum class Ns { other, w, mc, rels };

// Prefix bindings in scope at one element. Only prefixes bound to a namespace we care about are kept.
class NsScope {
public:
    // The scope inside node: this scope updated by node's own xmlns declarations.
    NsScope enter(const pugi::xml_node& node) const;
    // Splits a qualified element name: its namespace into ns, its local part returned.
    std::string_view resolve(const char* qname, Ns& ns) const;
    // The element's local name when it is in namespace ns, else empty.
    std::string_view local(const pugi::xml_node& node, Ns ns = Ns::w) const;
    // The attribute with the given local name in namespace ns (unprefixed attributes do not match).
    pugi::xml_attribute attr(const pugi::xml_node& node, std::string_view local_name, Ns ns = Ns::w) const;

private:
    struct Binding {
        std::string prefix;  // empty for the default namespace
        Ns ns;
    };
    // Shared and immutable: entering an element without declarations copies one pointer.
    std::shared_ptr<const std::vector<Binding>> bindings_;
};

// Which WordprocessingML namespace URI a name belongs to (transitional or strict), if any.
Ns classify_namespace(std::string_view uri);

// The one way parts are parsed, for reading and for writing alike: everything a word processor may have written
// is kept (comments, processing instructions, whitespace-only text such as <w:t> </w:t>), so a part is saved
// back as it was, and the reader and the reviewed copy see the same characters in every paragraph.
inline constexpr unsigned xml_parse_options = pugi::parse_full | pugi::parse_ws_pcdata;

// Deepest element nesting accepted; real documents stay far below it.
inline constexpr int max_xml_depth = 256;

// True when no element of the document is nested deeper than max_xml_depth (checked without recursion).
// The reader and the report writer check this before they walk a part, so their walks may recurse.
bool depth_within_limit(pugi::xml_document& doc);

// Relationship targets of a .rels part whose type ends with the given suffix ("/officeDocument", "/styles").
std::vector<std::string> relationship_targets(const pugi::xml_document& rels, std::string_view type_suffix);

// True for truth values in WordprocessingML attributes ("1", "true", "on"); an absent value counts as true.
bool on_off(const pugi::xml_attribute& attr);

}  // namespace platform
