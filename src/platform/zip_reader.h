#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace platform {

// Why a package could not be read. Each value names one kind of failure the user can act on.
enum class PackageError {
    none,
    file_not_found,   // no file at the path
    file_unreadable,  // the file exists but could not be read (permissions, a folder, I/O error)
    not_zip,          // not a zip package, or a damaged one
    encrypted,        // a password-protected document
    no_main_part,     // a zip without a WordprocessingML main document part
    malformed_xml,    // a part is not well-formed XML
    too_large,        // a part would inflate beyond the size limit
    too_deep,         // XML nested deeper than any real document
};

// Largest inflated size of any one part that is read.
inline constexpr std::uint64_t max_part_size = 256ull * 1024 * 1024;

// A Chinese sentence describing the kind of failure, for message boxes and the command line.
std::string describe(PackageError error);

// Read-only access to the entries of a zip package, with bounded inflation.
class ZipReader {
public:
    ~ZipReader();
    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;

    // Opens a package file; on failure returns nothing and sets error.
    static std::optional<ZipReader> open_file(const std::string& path, PackageError& error);
    // Opens a package held in memory; the bytes are copied.
    static std::optional<ZipReader> open_bytes(std::string_view bytes, PackageError& error);

    // The stored entry name matching name exactly, or else ignoring ASCII case; empty when absent.
    std::string find(std::string_view name) const;
    // All entry names in archive order.
    const std::vector<std::string>& names() const { return names_; }
    // Inflates one entry; fails with too_large past limit, encrypted for encrypted entries, not_zip when damaged.
    std::optional<std::string> read(const std::string& name, PackageError& error,
                                    std::uint64_t limit = max_part_size) const;
    // Inflates one entry piece by piece, handing each piece to sink as it comes; the same checks as read().
    // A sink that returns an error stops the reading with that error.
    bool stream(const std::string& name, PackageError& error, std::uint64_t limit,
                const std::function<PackageError(std::string_view)>& sink) const;
    // The inflated size the archive declares for an entry (unverified), when it declares one.
    std::optional<std::uint64_t> declared_size(const std::string& name) const;
    // The raw archive handle, for copying entries into another archive.
    zip* handle() const { return archive_; }
    // Index of a stored entry, or -1.
    std::int64_t index_of(const std::string& name) const;

private:
    ZipReader() = default;
    static std::optional<ZipReader> finish_open(zip* archive, std::shared_ptr<std::string> keep, PackageError& error);

    zip* archive_ = nullptr;
    std::shared_ptr<std::string> bytes_;  // backing store when opened from memory
    std::vector<std::string> names_;
};

// Resolves a relationship target against the folder of the part that owns the relationships.
std::string resolve_part_name(std::string_view source_part, std::string_view target);

// The relationships part name of a part: word/document.xml -> word/_rels/document.xml.rels.
std::string rels_part_name(std::string_view part);

}  // namespace platform
