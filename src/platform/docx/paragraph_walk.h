#pragma once

// The one walk over a main document part's paragraphs. Reading a document and marking findings in it must
// agree on which paragraphs there are, in which order, and which characters each holds: both go through here.

#include "ooxml.h"
#include "platform/document.h"

#include <pugixml.hpp>

#include <string_view>

namespace platform {

// Markup compatibility: only the first mc:Choice of an mc:AlternateContent is read, never the fallback copy.
template <typename Read>
void read_first_choice(const pugi::xml_node& alternate, const NsScope& scope, Read&& read)
{
    for (auto alt = alternate.first_child(); alt; alt = alt.next_sibling()) {
        const NsScope as = scope.enter(alt);
        if (as.local(alt, Ns::mc) == "Choice") {
            read(alt, as);
            return;
        }
    }
}

// Calls visit(p, scope, place) for every paragraph of a block container (the body, a cell, a content
// control…) in document order: paragraphs of tables, block-level content controls, custom XML, tracked
// insertions and moves included; deleted and moved-away paragraphs and text boxes are not body text.
template <typename Visit>
void walk_paragraphs(const pugi::xml_node& parent, const NsScope& scope, ParagraphPlace place, Visit&& visit)
{
    for (auto node = parent.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        const NsScope s = scope.enter(node);
        Ns ns;
        const std::string_view name = s.resolve(node.name(), ns);
        if (ns == Ns::w) {
            if (name == "p")
                visit(node, s, place);
            else if (name == "tc")
                walk_paragraphs(node, s, ParagraphPlace::table_cell, visit);
            else if (name == "sdt")
                walk_paragraphs(node, s, ParagraphPlace::content_control, visit);
            else if (name == "tbl" || name == "tr" || name == "sdtContent" || name == "customXml" || name == "ins" ||
                     name == "moveTo" || name == "smartTag")
                walk_paragraphs(node, s, place, visit);
        } else if (ns == Ns::mc && name == "AlternateContent") {
            read_first_choice(
                node, s, [&](const pugi::xml_node& alt, const NsScope& as) { walk_paragraphs(alt, as, place, visit); });
        }
    }
}

// Formatting, deleted text, field codes, drawings (text boxes) and nested paragraphs carry no paragraph text.
inline bool carries_no_text(std::string_view name)
{
    return name == "pPr" || name == "rPr" || name == "del" || name == "moveFrom" || name == "delText" ||
           name == "instrText" || name == "delInstrText" || name == "drawing" || name == "pict" || name == "object" ||
           name == "txbxContent" || name == "footnoteReference" || name == "endnoteReference" ||
           name == "commentReference" || name == "sdtPr" || name == "sdtEndPr" || name == "customXmlPr" ||
           name == "smartTagPr" || name == "p";
}

// Calls piece(element, text) for every stretch of a paragraph's plain text, in reading order: the characters
// of each w:t (element: the w:t), "\t" for w:tab and w:ptab, "\n" for w:br and w:cr (element: that element).
// Text in runs nested in hyperlinks, fields, content controls, smart tags and tracked insertions belongs to
// the paragraph.
template <typename Piece>
void walk_paragraph_text(const pugi::xml_node& parent, const NsScope& scope, Piece&& piece)
{
    for (auto node = parent.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        const NsScope s = scope.enter(node);
        Ns ns;
        const std::string_view name = s.resolve(node.name(), ns);
        if (ns == Ns::w) {
            if (name == "t") {
                // Comments split a text into several text nodes; the characters are all of them.
                for (auto text = node.first_child(); text; text = text.next_sibling())
                    if (text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata)
                        piece(node, std::string_view(text.value()));
            } else if (name == "tab" || name == "ptab") {
                piece(node, std::string_view("\t"));
            } else if (name == "br" || name == "cr") {
                piece(node, std::string_view("\n"));
            } else if (!carries_no_text(name)) {
                walk_paragraph_text(node, s, piece);
            }
        } else if (ns == Ns::mc && name == "AlternateContent") {
            read_first_choice(
                node, s, [&](const pugi::xml_node& alt, const NsScope& as) { walk_paragraph_text(alt, as, piece); });
        }
    }
}

}  // namespace platform
