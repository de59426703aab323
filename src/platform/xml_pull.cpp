#include "platform/xml_pull.h"

#include "platform/utf8.h"

#include <cstring>

namespace platform {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Name characters as XML parsers commonly accept them: ASCII letters, digits and "_:-.", and every byte of a
// multi-byte UTF-8 character. A name may not start with a digit, '-' or '.'.
struct NameTable {
    bool start[256] = {};
    bool rest[256] = {};
    constexpr NameTable()
    {
        for (int c = 0; c < 256; ++c) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80 || c == '_' || c == ':';
            start[c] = letter;
            rest[c] = letter || (c >= '0' && c <= '9') || c == '-' || c == '.';
        }
    }
};
constexpr NameTable name_chars;

void skip_white(const char*& p, const char* e)
{
    while (p != e && is_space(*p)) ++p;
}

// Reads a name at p; colon gets the position of its first ':' (npos when it has none).
[[gnu::always_inline]] inline bool scan_name(const char*& p, const char* e, std::string_view& name, std::size_t& colon)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(p);
    const auto* end = reinterpret_cast<const unsigned char*>(e);
    if (begin == end || !name_chars.start[*begin]) return false;
    const auto* q = begin + 1;
    while (q != end && name_chars.rest[*q]) ++q;
    const std::size_t size = static_cast<std::size_t>(q - begin);
    name = std::string_view(p, size);
    p += size;
    // Prefixes are short, so the colon, when there is one, is found within the first few characters.
    colon = 0;
    while (colon < size && name[colon] != ':') ++colon;
    if (colon == size) colon = std::string_view::npos;
    return true;
}

bool starts_with(const char* p, const char* end, std::string_view s)
{
    return static_cast<std::size_t>(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// Equality of short strings such as names and prefixes, without a library call.
bool same(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Decodes the reference starting at s[i] == '&' into out and returns the index after it; a reference that is
// not one of the predefined entities or a valid character reference is kept as written (its '&' only).
std::size_t decode_reference(std::string_view s, std::size_t i, std::string& out)
{
    static constexpr struct {
        std::string_view name;
        char c;
    } predefined[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}};
    const std::string_view rest = s.substr(i + 1);
    for (const auto& e : predefined) {
        if (rest.substr(0, e.name.size()) == e.name) {
            out += e.c;
            return i + 1 + e.name.size();
        }
    }
    if (!rest.empty() && rest[0] == '#') {
        const bool hex = rest.size() > 1 && rest[1] == 'x';
        std::size_t k = hex ? 2 : 1;
        char32_t cp = 0;
        bool any = false;
        for (; k < rest.size() && cp <= 0x10FFFF; ++k) {
            const char c = rest[k];
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else break;
            cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(digit);
            any = true;
        }
        const bool valid = any && k < rest.size() && rest[k] == ';' && cp > 0 && cp <= 0x10FFFF &&
                           !(cp >= 0xD800 && cp <= 0xDFFF);
        if (valid) {
            append_utf8(out, cp);
            return i + 1 + k + 1;
        }
    }
    out += '&';
    return i + 1;
}

// Appends raw character data decoded: references resolved, CR LF and lone CR read as LF; in attribute values
// tabs and line ends also become spaces, as XML normalises them.
void decode(std::string_view raw, std::string& out, bool attribute)
{
    // Most text has nothing to decode: two vectorised searches settle that.
    if (!attribute && !std::memchr(raw.data(), '&', raw.size()) && !std::memchr(raw.data(), '\r', raw.size())) {
        out.append(raw);
        return;
    }
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t run = i;
        while (run < raw.size() && raw[run] != '&' && raw[run] != '\r' &&
               !(attribute && (raw[run] == '\t' || raw[run] == '\n')))
            ++run;
        out.append(raw.data() + i, run - i);
        if (run == raw.size()) return;
        const char c = raw[run];
        if (c == '&') {
            i = decode_reference(raw, run, out);
            continue;
        }
        out += attribute ? ' ' : '\n';
        i = run + 1;
        if (c == '\r' && i < raw.size() && raw[i] == '\n') ++i;
    }
}

}  // namespace

XmlPull::XmlPull(std::string_view xml) : p_(xml.data()), end_(xml.data() + xml.size()) {}

XmlPull::XmlPull(Input& input) : p_(input.data()), end_(input.data()), input_(&input), complete_(false) {}

bool XmlPull::end_empty_element()
{
    if (!pending_end_) return false;
    pending_end_ = false;
    close_current();
    return true;
}

XmlPull::Token XmlPull::next()
{
    if (stopped_) return state_;
    if (end_empty_element()) return Token::end;
    for (;;) {
        const char* mark = p_;
        const Token t = scan();
        if (t == Token::start || t == Token::end || t == Token::text) return t;
        // A token cut off where the arrived bytes end is read again once more have arrived.
        if (t != Token::too_deep && grow(mark)) {
            p_ = mark;
            continue;
        }
        stopped_ = true;
        return state_ = t;
    }
}

bool XmlPull::grow(const char* mark)
{
    if (complete_) return false;
    // A token that is still cut off after growing (a long comment, say) waits for twice as much before it is
    // read again, so a long token is read a few times rather than once for every piece that arrives.
    const std::size_t want = mark == regrown_mark_ ? 2 * arrived_ : arrived_ + 1;
    regrown_mark_ = mark;
    for (;;) {
        bool complete = false;
        arrived_ = input_->wait(arrived_, complete);
        if (!complete && arrived_ < want) continue;
        const char* arrived_end = input_->data() + arrived_;
        if (complete) {
            complete_ = true;
            end_ = arrived_end;
            return true;
        }
        // Only up to the last '>': text before it is whole (it ends at a '<'), and markup cut off after it is
        // found cut off and read again.
        const void* gt = memrchr(end_, '>', static_cast<std::size_t>(arrived_end - end_));
        if (gt) {
            end_ = static_cast<const char*>(gt) + 1;
            return true;
        }
    }
}

XmlPull::Token XmlPull::scan()
{
    if (!bom_checked_ && (complete_ || end_ - p_ >= 3)) {
        bom_checked_ = true;
        if (starts_with(p_, end_, "\xEF\xBB\xBF")) p_ += 3;
    }
    for (;;) {
        if (p_ == end_) {
            // Elements still open at the end, or no element at all, is not a document.
            if (!open_.empty() || !seen_root_) return fail();
            return Token::eof;
        }
        if (*p_ != '<') {
            const char* lt = find_lt();
            text_ = std::string_view(p_, static_cast<std::size_t>(lt - p_));
            p_ = lt;
            if (open_.empty()) continue;  // outside the root element: layout, not content
            text_is_cdata_ = false;
            return Token::text;
        }
        if (p_ + 1 == end_) return fail();
        const char c = p_[1];
        if (c == '/') return end_tag();
        if (c != '?' && c != '!') return start_tag();
        switch (other_markup()) {
        case Markup::skipped: continue;
        case Markup::cdata:
            if (open_.empty()) continue;
            text_is_cdata_ = true;
            return Token::text;
        case Markup::bad: return fail();
        }
    }
}

const char* XmlPull::find_lt() const
{
    const void* lt = std::memchr(p_, '<', static_cast<std::size_t>(end_ - p_));
    return lt ? static_cast<const char*>(lt) : end_;
}

XmlPull::Markup XmlPull::other_markup()
{
    if (p_[1] == '?') return skip_past("?>") ? Markup::skipped : Markup::bad;
    if (starts_with(p_, end_, "<!--")) {
        p_ += 4;
        return skip_past("-->") ? Markup::skipped : Markup::bad;
    }
    if (starts_with(p_, end_, "<![CDATA[")) {
        const char* body = p_ + 9;
        p_ = body;
        if (!skip_past("]]>")) return Markup::bad;
        text_ = std::string_view(body, static_cast<std::size_t>(p_ - 3 - body));
        return Markup::cdata;
    }
    if (starts_with(p_, end_, "<!DOCTYPE") && !seen_root_) return skip_doctype() ? Markup::skipped : Markup::bad;
    return Markup::bad;
}

bool XmlPull::skip_past(std::string_view terminator)
{
    const std::string_view rest(p_, static_cast<std::size_t>(end_ - p_));
    const auto at = rest.find(terminator);
    if (at == std::string_view::npos) return false;
    p_ += at + terminator.size();
    return true;
}

bool XmlPull::skip_doctype()
{
    // <!DOCTYPE name ... [ internal subset ] >: skipped whole, with the quoted strings, comments and processing
    // instructions in it. Nothing in it is acted on: entities it declares are not expanded.
    p_ += 9;
    int brackets = 0;
    while (p_ < end_) {
        if (starts_with(p_, end_, "<!--")) {
            p_ += 4;
            if (!skip_past("-->")) return false;
            continue;
        }
        if (starts_with(p_, end_, "<?")) {
            if (!skip_past("?>")) return false;
            continue;
        }
        const char c = *p_++;
        if (c == '"' || c == '\'') {
            const void* q = std::memchr(p_, c, static_cast<std::size_t>(end_ - p_));
            if (!q) return false;
            p_ = static_cast<const char*>(q) + 1;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            if (--brackets < 0) return false;
        } else if (c == '>' && brackets == 0) {
            return true;
        }
    }
    return false;
}

bool XmlPull::read_tag(std::string_view& qname, std::size_t& colon, bool keep, bool& empty_element)
{
    // Local pointers: the loop runs for every tag and attribute of the part.
    const char* p = p_ + 1;
    const char* const e = end_;
    if (!scan_name(p, e, qname, colon)) return false;
    if (keep) attrs_.clear();
    for (;;) {
        const char* before = p;
        skip_white(p, e);
        if (p == e) return false;
        if (*p == '>') {
            p_ = p + 1;
            empty_element = false;
            return true;
        }
        if (*p == '/') {
            if (p + 1 == e || p[1] != '>') return false;
            p_ = p + 2;
            empty_element = true;
            return true;
        }
        if (p == before) return false;  // attributes are separated by white space
        Attr a;
        if (!scan_name(p, e, a.name, a.colon)) return false;
        skip_white(p, e);
        if (p == e || *p != '=') return false;
        ++p;
        skip_white(p, e);
        if (p == e || (*p != '"' && *p != '\'')) return false;
        const char quote = *p++;
        const void* close = std::memchr(p, quote, static_cast<std::size_t>(e - p));
        if (!close) return false;
        a.raw = std::string_view(p, static_cast<std::size_t>(static_cast<const char*>(close) - p));
        p = static_cast<const char*>(close) + 1;
        if (keep) attrs_.push_back(a);
    }
}

XmlPull::Token XmlPull::start_tag()
{
    std::string_view qname;
    std::size_t colon;
    bool empty_element;
    if (!read_tag(qname, colon, true, empty_element)) return fail();
    if (open_.size() >= static_cast<std::size_t>(max_xml_depth)) return Token::too_deep;
    open_.push_back(qname);
    seen_root_ = true;
    for (const Attr& a : attrs_) {
        if (a.name.size() < 5 || a.name[0] != 'x' || !same(a.name.substr(0, 5), "xmlns")) continue;
        if (a.name.size() == 5) bind({}, a.raw, open_.size());
        else if (a.name[5] == ':') bind(a.name.substr(6), a.raw, open_.size());
    }
    resolve_current(qname, colon);
    pending_end_ = empty_element;
    return Token::start;
}

XmlPull::Token XmlPull::end_tag()
{
    p_ += 2;
    // The name must be the open element's: compare it in place rather than reading a name first.
    if (open_.empty()) return fail();
    const std::string_view open = open_.back();
    if (static_cast<std::size_t>(end_ - p_) < open.size() || !same(std::string_view(p_, open.size()), open))
        return fail();
    const char* p = p_ + open.size();
    skip_white(p, end_);
    if (p == end_ || *p != '>') return fail();
    p_ = p + 1;
    close_current();
    return Token::end;
}

void XmlPull::close_current()
{
    const std::size_t depth = open_.size();
    while (!bindings_.empty() && bindings_.back().depth == depth) {
        bindings_.pop_back();
        cache_valid_ = false;
    }
    open_.pop_back();
}

Ns XmlPull::resolve_prefix(std::string_view prefix) const
{
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
        if (same(it->prefix, prefix)) return it->ns;
    return Ns::other;
}

void XmlPull::bind(std::string_view prefix, std::string_view raw_uri, std::size_t depth)
{
    std::string decoded;
    if (raw_uri.find_first_of("&\t\n\r") != std::string_view::npos) {
        decode(raw_uri, decoded, true);
        raw_uri = decoded;
    }
    const Ns ns = classify_namespace(raw_uri);
    // Only bindings that matter are kept: those to a namespace read here, a default namespace (which must hide
    // an outer one), and a prefix moved away from a namespace read here.
    if (ns == Ns::other && !prefix.empty() && resolve_prefix(prefix) == Ns::other) return;
    bindings_.push_back({prefix, ns, depth});
    cache_valid_ = false;
}

void XmlPull::resolve_current(std::string_view qname, std::size_t colon)
{
    const bool prefixed = colon != std::string_view::npos;
    const std::string_view prefix = prefixed ? qname.substr(0, colon) : std::string_view();
    local_ = prefixed ? qname.substr(colon + 1) : qname;
    // Nearly every element has the same prefix as the one before: remember the last answer until the
    // bindings change.
    if (cache_valid_ && same(prefix, cached_prefix_)) {
        ns_ = cached_ns_;
        return;
    }
    ns_ = resolve_prefix(prefix);
    cached_prefix_ = prefix;
    cached_ns_ = ns_;
    cache_valid_ = true;
}

bool XmlPull::attribute(std::string_view local_name, Ns ns, std::string& value) const
{
    for (const Attr& a : attrs_) {
        if (a.colon == std::string_view::npos || a.name.substr(a.colon + 1) != local_name) continue;
        if (resolve_prefix(a.name.substr(0, a.colon)) != ns) continue;
        value.clear();
        decode(a.raw, value, true);
        return true;
    }
    return false;
}

void XmlPull::append_text(std::string& out) const
{
    if (text_is_cdata_) out.append(text_);
    else decode(text_, out, false);
}

XmlPull::Token XmlPull::skip_element()
{
    if (stopped_) return state_;
    if (end_empty_element()) return Token::end;
    const std::size_t depth = open_.size();
    for (;;) {
        const char* mark = p_;
        const Token t = skip_step();
        if (t == Token::end && open_.size() < depth) return t;
        if (t == Token::end || t == Token::text) continue;
        if (t != Token::too_deep && grow(mark)) {
            p_ = mark;
            continue;
        }
        stopped_ = true;
        return state_ = t;
    }
}

XmlPull::Token XmlPull::skip_step()
{
    // What is skipped is checked as strictly as what is read, but nothing in it is kept: no attributes, no
    // namespace bindings (they could only apply inside), no name resolution, no text. Returns text for a step
    // that ended nothing.
    if (p_ == end_) return fail();  // the skipped element is still open
    if (*p_ != '<') {
        p_ = find_lt();
        return Token::text;
    }
    if (p_ + 1 == end_) return fail();
    const char c = p_[1];
    if (c == '/') return end_tag();
    if (c == '?' || c == '!') return other_markup() == Markup::bad ? fail() : Token::text;
    std::string_view qname;
    std::size_t colon;
    bool empty_element;
    if (!read_tag(qname, colon, false, empty_element)) return fail();
    if (empty_element) return Token::text;
    if (open_.size() >= static_cast<std::size_t>(max_xml_depth)) return Token::too_deep;
    open_.push_back(qname);
    return Token::text;
}

bool is_utf16_xml(std::string_view head)
{
    const auto starts = [&](std::string_view sig) { return head.substr(0, sig.size()) == sig; };
    return starts("\xFF\xFE") || starts("\xFE\xFF") || starts(std::string_view("<\0?\0", 4)) ||
           starts(std::string_view("\0<\0?", 4));
}

std::string_view to_utf8_xml(std::string_view bytes, std::string& converted)
{
    if (!is_utf16_xml(bytes)) return bytes;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Little-endian when the first unit's low byte comes first: a mark FF FE, or '<' then a zero byte.
    const bool little = byte(0) == 0xFF || byte(0) == '<';
    const std::size_t begin = byte(0) >= 0xFE ? 2 : 0;
    converted.clear();
    converted.reserve(bytes.size());
    const auto unit = [&](std::size_t i) -> char32_t {
        return little ? static_cast<char32_t>(byte(i) | (byte(i + 1) << 8))
                      : static_cast<char32_t>((byte(i) << 8) | byte(i + 1));
    };
    for (std::size_t i = begin; i + 1 < bytes.size(); i += 2) {
        char32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone surrogate
        append_utf8(converted, cp);
    }
    return converted;
}

}  // namespace platform
