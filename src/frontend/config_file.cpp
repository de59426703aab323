/*
 * Writes a ConfigRecord as a tagged byte stream and reads one back. encode_config emits the
 * header, a new mapping, a mark, then alternating name strings and values, and closes with
 * set_entries and end_tag. Each string carries its length and is followed by a memo tag with a
 * rising index. decode_config replays the tags on a value stack and moves name/value pairs into a
 * map at set_entries. Only after end_tag does it check the keys and build the record. Every
 * failure sets error and returns nothing.
 */
#include "frontend/config_file.h"

#include "analysis/text.h"

#include <cstdint>
#include <map>
#include <variant>
#include <vector>

namespace frontend {

namespace {

enum Tag : unsigned char {
    header = 0x80,
    new_mapping = 0x7D,
    memo = 0x71,
    mark = 0x28,
    string_tag = 0x58,
    true_tag = 0x88,
    false_tag = 0x89,
    small_int = 0x4B,
    set_entries = 0x75,
    end_tag = 0x2E,
};

// Emits string_tag, the length as four bytes lowest first, the bytes, then memo with the current
// index, which it advances; "app_id" gives 0x58, 06 00 00 00, six bytes, 0x71 and the index.
void put_string(std::string& out, std::string_view s, unsigned char& memo_index)
{
    out += static_cast<char>(string_tag);
    const auto n = static_cast<std::uint32_t>(s.size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    out.append(s);
    out += static_cast<char>(memo);
    out += static_cast<char>(memo_index++);
}

// A value on the reader's stack.
struct Mapping {};
struct Mark {};
using Value = std::variant<Mapping, Mark, std::string, bool, std::uint8_t>;

}  // namespace

std::string encode_config(const ConfigRecord& r)
{
    // These two leading bytes are what decode_config checks first; the memo 0x00 uses index 0 for
    // the mapping, so strings number from 1.
    std::string out = {static_cast<char>(header), 0x03, static_cast<char>(new_mapping), static_cast<char>(memo), 0x00,
                       static_cast<char>(mark)};
    unsigned char index = 1;
    put_string(out, "app_id", index);
    put_string(out, r.app_id, index);
    put_string(out, "api_key", index);
    put_string(out, r.api_key, index);
    put_string(out, "split_type", index);
    // split_type is written as a true or false tag, not as a string.
    out += static_cast<char>(r.split_type ? true_tag : false_tag);
    // set_entries pairs everything after the mark into the mapping, so end_tag finds only the
    // mapping left.
    out += static_cast<char>(set_entries);
    out += static_cast<char>(end_tag);
    return out;
}

std::optional<ConfigRecord> decode_config(std::string_view bytes, std::string& error)
{
    auto fail = [&](const char* why) {
        error = why;
        return std::nullopt;
    };
    // The size limit is checked before any tag is read.
    if (bytes.size() > max_config_bytes) return fail("文件过大");
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != header || bytes[1] != 0x03)
        return fail("文件开头不是配置文件的格式");

    std::vector<Value> stack;
    std::map<std::string, Value> entries;
    bool have_mapping = false;
    std::size_t i = 2;
    for (;;) {
        if (i >= bytes.size()) return fail("文件不完整");
        const auto tag = static_cast<unsigned char>(bytes[i++]);
        switch (tag) {
        case new_mapping:
            // At most one mapping, and only as the first item on an empty stack.
            if (have_mapping || !stack.empty()) return fail("文件结构有误");
            have_mapping = true;
            stack.emplace_back(Mapping{});
            break;
        case memo:
            if (i >= bytes.size()) return fail("文件不完整");
            // The memo index byte is skipped: the reader never looks values up by index.
            ++i;
            break;
        case mark: stack.emplace_back(Mark{}); break;
        case string_tag: {
            // Written as a subtraction so it cannot overflow; i is never past the end here.
            if (bytes.size() - i < 4) return fail("文件不完整");
            std::uint32_t n = 0;
            for (int k = 0; k < 4; ++k) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
            i += 4;
            // Same form: n is compared with what remains, so a huge length fails instead of
            // wrapping.
            if (n > bytes.size() - i) return fail("文件中的字符串长度超出了文件末尾");
            std::string s(bytes.substr(i, n));
            i += n;
            if (!analysis::is_valid_utf8(s)) return fail("文件中的文字不是有效的UTF-8编码");
            stack.emplace_back(std::move(s));
            break;
        }
        case true_tag: stack.emplace_back(true); break;
        case false_tag: stack.emplace_back(false); break;
        case small_int:
            if (i >= bytes.size()) return fail("文件不完整");
            stack.emplace_back(static_cast<std::uint8_t>(bytes[i++]));
            break;
        case set_entries: {
            // Walks down to the nearest Mark; m ends one past it, or at 0 when there is none.
            std::size_t m = stack.size();
            while (m > 0 && !std::holds_alternative<Mark>(stack[m - 1])) --m;
            // The mark must sit right above the mapping: with [Mapping, Mark, "a", x], m is 2 and
            // stack[0] is the mapping.
            if (m < 2 || !std::holds_alternative<Mapping>(stack[m - 2])) return fail("文件结构有误");
            if ((stack.size() - m) % 2 != 0) return fail("文件结构有误");
            for (std::size_t k = m; k < stack.size(); k += 2) {
                if (!std::holds_alternative<std::string>(stack[k])) return fail("配置项的名称不是文字");
                // A repeated name overwrites the earlier value.
                entries[std::get<std::string>(stack[k])] = stack[k + 1];
            }
            // Drops the mark and the pairs, leaving the mapping alone for end_tag.
            stack.resize(m - 1);
            break;
        }
        case end_tag:
            if (stack.size() != 1 || !std::holds_alternative<Mapping>(stack[0])) return fail("文件结构有误");
            goto done;
        default: return fail("文件中含有不认识的内容");
        }
    }
done:
    ConfigRecord record;
    auto text = [&](const char* key, std::string& out) {
        const auto it = entries.find(key);
        if (it == entries.end() || !std::holds_alternative<std::string>(it->second)) return false;
        out = std::get<std::string>(it->second);
        return true;
    };
    // Both must be present and be text.
    if (!text("app_id", record.app_id) || !text("api_key", record.api_key))
        return fail("缺少app_id或api_key，或者它们不是文字");
    // secret_key may be absent; then the record keeps its default.
    if (const auto it = entries.find("secret_key"); it != entries.end()) {
        if (!std::holds_alternative<std::string>(it->second)) return fail("secret_key不是文字");
        record.secret_key = std::get<std::string>(it->second);
    }
    const auto split = entries.find("split_type");
    if (split == entries.end()) return fail("缺少split_type");
    // A bool is taken as is; a small int counts as true when nonzero, so small_int 2 gives true.
    if (const bool* b = std::get_if<bool>(&split->second)) record.split_type = *b;
    else if (const std::uint8_t* n = std::get_if<std::uint8_t>(&split->second)) record.split_type = *n != 0;
    else return fail("split_type不是真假值");
    return record;
}

}  // namespace frontend
