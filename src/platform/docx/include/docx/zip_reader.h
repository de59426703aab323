#pragma once

#include "platform/status.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace platform {

// Largest inflated size of any one part that is read.
inline constexpr std::uint64_t max_part_size = 256ull * 1024 * 1024;

// Read-only access to the entries of a zip package, with bounded inflation.
class ZipReader {
public:
    ~ZipReader();
    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;

    // Opens a package file: file_not_found, file_unreadable, not_zip or encrypted when it cannot.
    static Result<ZipReader> open_file(const std::string& path);
    // Opens a package held in memory; the bytes are copied.
    static Result<ZipReader> open_bytes(std::string_view bytes);

    // The stored entry name matching name exactly, or else ignoring ASCII case; empty when absent.
    std::string find(std::string_view name) const;
    // All entry names in archive order.
    const std::vector<std::string>& names() const { return names_; }
    // Inflates one entry; part_too_large past limit, encrypted for encrypted entries, not_zip when damaged,
    // no_main_part when there is no such entry.
    Result<std::string> read(const std::string& name, std::uint64_t limit = max_part_size) const;
    // The raw archive handle, for copying entries into another archive.
    zip* handle() const { return archive_; }
    // Index of a stored entry, or -1.
    std::int64_t index_of(const std::string& name) const;

private:
    ZipReader() = default;
    static Result<ZipReader> finish_open(zip* archive, std::shared_ptr<std::string> keep);

    zip* archive_ = nullptr;
    std::shared_ptr<std::string> bytes_;  // backing store when opened from memory
    std::vector<std::string> names_;
};

// Resolves a relationship target against the folder of the part that owns the relationships.
std::string resolve_part_name(std::string_view source_part, std::string_view target);

// The relationships part name of a part: word/document.xml -> word/_rels/document.xml.rels.
std::string rels_part_name(std::string_view part);

}  // namespace platform
