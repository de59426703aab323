// info.pkl is a small tagged binary stream, version 3: a two-byte header, one mapping built on a stack from
// a mark and the key/value items after it, and an end tag. The writer always produces the same bytes for
// the same settings; the reader understands only the opcodes below and refuses anything else.
#include "settings/config_file.h"

#include "platform/atomic_file.h"

#include "platform/utf8.h"

#include <cstdint>
#include <map>
#include <variant>
#include <vector>

namespace settings {

using platform::fail;
using platform::Status;

namespace {

// These values are the bytes on the wire. decode_config fails with config_unknown_opcode on any
// byte not listed here.
enum Opcode : unsigned char {
    PROTO = 0x80,  // protocol version, one byte operand
    EMPTY_DICT = 0x7D,
    BINPUT = 0x71,  // memo index, one byte operand
    MARK = 0x28,
    BINUNICODE = 0x58,  // little-endian 4-byte length, then UTF-8
    NEWTRUE = 0x88,
    NEWFALSE = 0x89,
    BININT1 = 0x4B,  // one unsigned byte operand
    SETITEMS = 0x75,
    STOP = 0x2E,
};

constexpr unsigned char protocol = 3;

// Example: "app_id" becomes 0x58, then 06 00 00 00 (the length, low byte first), then the six text
// bytes, then 0x71 and the memo index. The index then moves up by one. encode_config writes five
// strings, which take indices 1 to 5.
void put_string(std::string& out, std::string_view s, unsigned char& memo_index)
{
    out += static_cast<char>(BINUNICODE);
    const auto n = static_cast<std::uint32_t>(s.size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    out.append(s);
    out += static_cast<char>(BINPUT);
    out += static_cast<char>(memo_index++);
}

// A value on the reader's stack.
struct Dict {};
// Dict only marks the place of the mapping on the stack; the items themselves are collected in a
// separate map during decoding.
struct Mark {};
using Value = std::variant<Dict, Mark, std::string, bool, std::uint8_t>;

}  // namespace

// secret_key is never written, so decoding this output finds no secret_key entry.
std::string encode_config(const ConfigRecord& r)
{
    std::string out = {static_cast<char>(PROTO),
                       static_cast<char>(protocol),
                       static_cast<char>(EMPTY_DICT),
                       static_cast<char>(BINPUT),
                       0x00,
                       static_cast<char>(MARK)};
    unsigned char index = 1;
    put_string(out, "app_id", index);
    put_string(out, r.app_id, index);
    put_string(out, "api_key", index);
    put_string(out, r.api_key, index);
    put_string(out, "split_type", index);
    out += static_cast<char>(r.split_type ? NEWTRUE : NEWFALSE);
    out += static_cast<char>(SETITEMS);
    out += static_cast<char>(STOP);
    return out;
}

platform::Result<ConfigRecord> decode_config(std::string_view bytes)
{
    if (bytes.size() > max_config_bytes) return fail(Status::file_too_large);
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != PROTO || bytes[1] != protocol)
        return fail(Status::config_bad_header);

    std::vector<Value> stack;
    std::map<std::string, Value> entries;
    // Only one EMPTY_DICT is accepted, and only while the stack is empty, so the Dict always sits
    // at the bottom of the stack.
    bool have_dict = false;
    std::size_t i = 2;
    for (bool stopped = false; !stopped;) {
        if (i >= bytes.size()) return fail(Status::config_truncated);
        const auto op = static_cast<unsigned char>(bytes[i++]);
        switch (op) {
        case EMPTY_DICT:
            if (have_dict || !stack.empty()) return fail(Status::config_bad_structure);
            have_dict = true;
            stack.emplace_back(Dict{});
            break;
        // The memo operand is skipped, because nothing is ever read back from the memo.
        case BINPUT:
            if (i >= bytes.size()) return fail(Status::config_truncated);
            ++i;
            break;
        case MARK: stack.emplace_back(Mark{}); break;
        case BINUNICODE: {
            // i never exceeds the size after an opcode is read, so this subtraction cannot wrap.
            if (bytes.size() - i < 4) return fail(Status::config_truncated);
            std::uint32_t n = 0;
            for (int k = 0; k < 4; ++k)
                n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
            i += 4;
            // The length is compared with the bytes that remain, so a huge declared length fails
            // here before substr is called.
            if (n > bytes.size() - i) return fail(Status::config_string_overflow);
            std::string s(bytes.substr(i, n));
            i += n;
            if (!platform::is_valid_utf8(s)) return fail(Status::config_bad_utf8);
            stack.emplace_back(std::move(s));
            break;
        }
        case NEWTRUE: stack.emplace_back(true); break;
        case NEWFALSE: stack.emplace_back(false); break;
        case BININT1:
            if (i >= bytes.size()) return fail(Status::config_truncated);
            stack.emplace_back(static_cast<std::uint8_t>(bytes[i++]));
            break;
        // m becomes the index just above the nearest Mark, or 0 when there is none. The Dict must
        // sit directly below the Mark, and the items above it must pair up; a repeated key keeps
        // its later value. Example: [Dict, Mark, "app_id", "x", "api_key", "y", "split_type",
        // true] gives m = 2 and three pairs, and resize(1) leaves [Dict].
        case SETITEMS: {
            std::size_t m = stack.size();
            while (m > 0 && !std::holds_alternative<Mark>(stack[m - 1])) --m;
            if (m < 2 || !std::holds_alternative<Dict>(stack[m - 2])) return fail(Status::config_bad_structure);
            if ((stack.size() - m) % 2 != 0) return fail(Status::config_bad_structure);
            for (std::size_t k = m; k < stack.size(); k += 2) {
                if (!std::holds_alternative<std::string>(stack[k])) return fail(Status::config_key_not_text);
                entries[std::get<std::string>(stack[k])] = stack[k + 1];
            }
            stack.resize(m - 1);
            break;
        }
        // An unclosed Mark or any leftover items make the stack larger than one, so STOP fails.
        case STOP:
            if (stack.size() != 1 || !std::holds_alternative<Dict>(stack[0])) return fail(Status::config_bad_structure);
            stopped = true;
            break;
        default: return fail(Status::config_unknown_opcode);
        }
    }

    ConfigRecord record;
    auto text = [&](const char* key, std::string& out) {
        const auto it = entries.find(key);
        if (it == entries.end() || !std::holds_alternative<std::string>(it->second)) return false;
        out = std::get<std::string>(it->second);
        return true;
    };
    // Both keys must be text; empty text is accepted at this stage.
    if (!text("app_id", record.app_id) || !text("api_key", record.api_key))
        return fail(Status::config_missing_credentials);
    if (const auto it = entries.find("secret_key"); it != entries.end()) {
        if (!std::holds_alternative<std::string>(it->second)) return fail(Status::config_secret_not_text);
        record.secret_key = std::get<std::string>(it->second);
    }
    // split_type may be a bool or a one-byte integer, where any nonzero value counts as true.
    // Example: BININT1 with operand 2 gives true.
    const auto split = entries.find("split_type");
    if (split == entries.end()) return fail(Status::config_missing_split);
    if (const bool* b = std::get_if<bool>(&split->second))
        record.split_type = *b;
    else if (const std::uint8_t* n = std::get_if<std::uint8_t>(&split->second))
        record.split_type = *n != 0;
    else
        return fail(Status::config_split_not_bool);
    return record;
}

platform::Result<ConfigRecord> load_config(const std::string& path)
{
    const platform::Result<std::string> bytes = platform::read_file(path, max_config_bytes);
    if (!bytes) return bytes.failure();
    return decode_config(*bytes);
}

}  // namespace settings
