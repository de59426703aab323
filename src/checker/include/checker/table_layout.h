#pragma once

// How the tables carried inside the program are laid out: shared by the build steps that write them as C++ source
// (make_lm_tables for the judge, make_typo_tables for the typo finder) and the code that reads them in place, so
// loading them costs (nearly) nothing.
//
// Each table is an array of fixed-size numbers in the build machine's byte order, carried as a string literal
// and read with memcpy. A keyed table is a bucketed hash: its distinct keys ordered by bucket, then by key, the
// start of each bucket (and one past the last), and for each key the start of its values (and one past the last).

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

namespace checker::layout {

constexpr std::size_t longest_word = 4;

// A character's code in the tables: CJK extension A and the basic block, 1 … 0x6C00; 0 for any other.
constexpr std::uint16_t code_of(char32_t c)
{
    if (c >= 0x3400 && c <= 0x9FFF) return static_cast<std::uint16_t>(c - 0x3400 + 1);
    return 0;
}

constexpr char32_t char_of(std::uint16_t code)
{
    return static_cast<char32_t>(code) + 0x3400 - 1;
}

constexpr std::size_t code_count = 0x9FFF - 0x3400 + 2;

// A masked position in a word's key: never a character's code.
constexpr std::uint64_t mask = 0xFFFF;

// Up to four 16-bit numbers (character codes, or syllables of a reading) as one, the first in the lowest bits.
inline std::uint64_t key_of(const std::uint16_t* codes, std::size_t n)
{
    std::uint64_t key = 0;
    for (std::size_t k = 0; k < n; ++k) key |= static_cast<std::uint64_t>(codes[k]) << (16 * k);
    return key;
}

// The bucket of a key among 2^bits buckets.
inline std::size_t bucket_of(std::uint64_t key, int bits)
{
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
}

// The number of bucket bits for n keys: about one key a bucket.
inline int bucket_bits(std::size_t n)
{
    return std::max(4, static_cast<int>(std::bit_width(n)) - 1);
}

// One element of an array carried as bytes.
template <class T>
T element(const unsigned char* bytes, std::size_t i)
{
    T v;
    std::memcpy(&v, bytes + i * sizeof(T), sizeof(T));
    return v;
}

// An array of numbers as a C++ definition of bytes (a string literal of octal escapes, which compilers read far
// faster than a list of numbers), with its element count. For the build steps that write the tables.
template <class T>
void write_array(std::ostream& out, const char* name, const std::vector<T>& values)
{
    out << "extern const std::size_t " << name << "_count;\nconst std::size_t " << name << "_count = " << values.size()
        << ";\nextern const unsigned char " << name << "[];\nalignas(8) const unsigned char " << name << "[] =\n\"";
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
    const std::size_t n = values.size() * sizeof(T);
    char escaped[8];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(escaped, sizeof escaped, "\\%03o", bytes[i]);
        out << escaped;
        if (i % 64 == 63) out << "\"\n\"";
    }
    out << "\";\n";
}

}  // namespace checker::layout
