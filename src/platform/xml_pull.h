#pragma once

#include "platform/ooxml.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A forward-only XML reader over a part in memory (whole, or still arriving), for the one large part a check
// reads.
// It builds no tree: the caller pulls start tags, end tags and text one at a time and decides what to keep,
// while the reader checks that the markup is well formed and tracks namespace bindings.
//
// It reads UTF-8 (with or without a byte-order mark); UTF-16 parts must be converted first (to_utf8_xml).
// Entity and character references are decoded when text is asked for; undeclared entities are kept as written
// and document type declarations are skipped, never expanded. Nesting deeper than max_xml_depth is refused.
class XmlPull {
public:
    enum class Token {
        start,     // a start tag (an empty-element tag gives start, then end)
        end,       // the end of the element last started and not yet ended
        text,      // character data or a CDATA section (a long run may come in several pieces)
        eof,       // the end of a well-formed part
        malformed, // not well-formed XML; stays so
        too_deep,  // nesting deeper than max_xml_depth; stays so
    };

    // Bytes of a part that are still arriving (being inflated elsewhere). The buffer behind data() never moves.
    class Input {
    public:
        virtual ~Input() = default;
        virtual const char* data() const = 0;
        // Blocks until more than `have` bytes have arrived or no more will come; returns how many have arrived,
        // and sets complete when that is all of them.
        virtual std::size_t wait(std::size_t have, bool& complete) = 0;
    };

    // Reads a whole part held in memory.
    explicit XmlPull(std::string_view xml);
    // Reads a part while it arrives: a token is read once all of it has arrived.
    explicit XmlPull(Input& input);

    Token next();

    // The current start tag's namespace and local name.
    Ns ns() const { return ns_; }
    std::string_view local() const { return local_; }
    // Elements open around the current position (a start tag counts itself).
    std::size_t depth() const { return open_.size(); }

    // Value of the current start tag's attribute with the given local name in namespace ns (unprefixed attributes
    // never match), decoded; false when it has none.
    bool attribute(std::string_view local_name, Ns ns, std::string& value) const;

    // Appends the current text token's characters, decoded (references, line ends).
    void append_text(std::string& out) const;

    // Reads past everything up to and including the end of the element whose start tag was just returned.
    // Returns end, or the error that stopped it.
    Token skip_element();

private:
    struct Attr {
        std::string_view name;
        std::size_t colon;     // position of the prefix's colon in name, npos when unprefixed
        std::string_view raw;  // between the quotes, undecoded
    };
    struct Binding {
        std::string_view prefix;  // empty for the default namespace
        Ns ns;
        std::size_t depth;  // depth of the element that declared it
    };

    static Token fail() { return Token::malformed; }
    Token scan();
    Token skip_step();
    bool grow(const char* mark);
    bool end_empty_element();  // gives the end an empty-element tag still owes, if it owes one
    void close_current();
    enum class Markup { skipped, cdata, bad };
    Markup other_markup();  // comments, processing instructions, CDATA sections, the document type
    const char* find_lt() const;
    bool read_tag(std::string_view& qname, std::size_t& colon, bool keep, bool& empty_element);
    Token start_tag();
    Token end_tag();
    bool skip_past(std::string_view terminator);
    bool skip_doctype();
    Ns resolve_prefix(std::string_view prefix) const;
    void bind(std::string_view prefix, std::string_view raw_uri, std::size_t depth);
    void resolve_current(std::string_view qname, std::size_t colon);

    const char* p_;
    const char* end_;  // of what can be read now: the whole part, or what has arrived up to its last '>'
    Input* input_ = nullptr;
    bool complete_ = true;  // nothing more will arrive
    std::size_t arrived_ = 0;
    const char* regrown_mark_ = nullptr;
    bool bom_checked_ = false;
    bool stopped_ = false;  // at the end or at an error, which every later call returns again
    Token state_ = Token::eof;
    bool pending_end_ = false;  // an empty-element tag still owes its end token
    bool seen_root_ = false;
    std::vector<std::string_view> open_;  // qualified names of open elements
    std::vector<Binding> bindings_;
    std::vector<Attr> attrs_;  // of the current start tag
    std::string_view text_;
    bool text_is_cdata_ = false;
    Ns ns_ = Ns::other;
    std::string_view local_;
    bool cache_valid_ = false;
    std::string_view cached_prefix_;
    Ns cached_ns_ = Ns::other;
};

// True when a part's first bytes show UTF-16 (a byte-order mark, or "<?" in either byte order).
bool is_utf16_xml(std::string_view head);

// Decodes a part's bytes for XmlPull: UTF-16 (with a byte-order mark, or recognised by its first character)
// is converted to UTF-8 in converted, which the returned view then points into; anything else is returned as is.
std::string_view to_utf8_xml(std::string_view bytes, std::string& converted);

}  // namespace platform
