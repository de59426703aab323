#pragma once

// Writing packages: a zip built in memory, XML parts saved back as they were read, the bookkeeping of adding
// a part (its relationship, its content type). Shared by the report writer and the reviewed copy.

#include "ooxml.h"
#include "platform/file_system.h"
#include "platform/status.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Parsing that keeps everything a word processor may have written, so the part is saved back as it was.
constexpr unsigned keep_all = xml_parse_options;

// A zip archive being built in memory.
class ZipBuilder {
public:
    ZipBuilder()
    {
        zip_error_t err;
        zip_error_init(&err);
        buffer_ = zip_source_buffer_create(nullptr, 0, 0, &err);
        if (buffer_) {
            archive_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &err);
            if (archive_) zip_source_keep(buffer_);
        }
        zip_error_fini(&err);
    }
    ~ZipBuilder()
    {
        if (archive_) zip_discard(archive_);
        if (buffer_) zip_source_free(buffer_);
    }
    bool ok() const { return archive_ != nullptr; }

    // Adds a part whose bytes stay alive until finish().
    bool add(const std::string& name, std::string data)
    {
        owned_.push_back(std::make_unique<std::string>(std::move(data)));
        const auto& d = *owned_.back();
        zip_source_t* s = zip_source_buffer(archive_, d.data(), d.size(), 0);
        if (!s) return false;
        const zip_int64_t idx = zip_file_add(archive_, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(s);
            return false;
        }
        // Fast deflate: a report is rewritten on every finding, and level 1 costs little in size.
        zip_set_file_compression(archive_, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 1);
        return true;
    }

    // Adds a part whose bytes are deflated already (raw deflate, as a zip entry holds them): they are written
    // as they are. crc and size are those of the inflated bytes.
    bool add_deflated(const std::string& name, std::string deflated, std::uint32_t crc, std::uint64_t size)
    {
        auto* part = new DeflatedPart{std::move(deflated), crc, size, 0, {}};
        zip_error_init(&part->error);
        zip_source_t* s = zip_source_function(archive_, &DeflatedPart::callback, part);
        if (!s) {
            delete part;
            return false;
        }
        if (zip_file_add(archive_, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(s);
            return false;
        }
        return true;
    }

    // Copies an entry of another archive as it is.
    bool copy(zip_t* from, zip_uint64_t index, const std::string& name)
    {
        zip_source_t* s = zip_source_zip(archive_, from, index, 0, 0, -1);
        if (!s) return false;
        if (zip_file_add(archive_, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(s);
            return false;
        }
        return true;
    }

    // Closes the archive and returns its bytes; empty on failure.
    bool finish(std::string& out)
    {
        if (zip_close(archive_) != 0) return false;
        archive_ = nullptr;
        if (zip_source_open(buffer_) != 0) return false;
        zip_source_seek(buffer_, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer_);
        zip_source_seek(buffer_, 0, SEEK_SET);
        out.assign(static_cast<std::size_t>(size), '\0');
        const zip_int64_t got = zip_source_read(buffer_, out.data(), static_cast<zip_uint64_t>(size));
        zip_source_close(buffer_);
        return got == size;
    }

private:
    // The source behind add_deflated: its bytes, said to be deflated, so that the archive copies them as they are.
    struct DeflatedPart {
        std::string bytes;
        std::uint32_t crc;
        std::uint64_t size;
        std::size_t read;
        zip_error_t error;

        static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
        {
            auto* part = static_cast<DeflatedPart*>(state);
            switch (command) {
            case ZIP_SOURCE_OPEN: part->read = 0; return 0;
            case ZIP_SOURCE_READ: {
                const std::size_t n = std::min<std::size_t>(length, part->bytes.size() - part->read);
                std::memcpy(data, part->bytes.data() + part->read, n);
                part->read += n;
                return static_cast<zip_int64_t>(n);
            }
            case ZIP_SOURCE_CLOSE: return 0;
            case ZIP_SOURCE_STAT: {
                if (length < sizeof(zip_stat_t)) return -1;
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                            ZIP_STAT_ENCRYPTION_METHOD;
                st->size = part->size;
                st->comp_size = part->bytes.size();
                st->comp_method = ZIP_CM_DEFLATE;
                st->crc = part->crc;
                st->encryption_method = ZIP_EM_NONE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&part->error, data, length);
            case ZIP_SOURCE_FREE:
                zip_error_fini(&part->error);
                delete part;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default: zip_error_set(&part->error, ZIP_ER_OPNOTSUPP, 0); return -1;
            }
        }
    };

    zip_source_t* buffer_ = nullptr;
    zip_t* archive_ = nullptr;
    std::vector<std::unique_ptr<std::string>> owned_;
};

// The whole document as UTF-8 text, without any added formatting; room for expected_size bytes is made first.
std::string serialize(const pugi::xml_document& doc, std::size_t expected_size = 1 << 16);

// The prefix of an element's name including its colon ("w:"), or empty.
std::string prefix_of(const pugi::xml_node& node);

// Adds a relationship of the given type to a .rels part (or makes the part) under a fresh id starting with
// id_stem; returns the new XML.
std::string add_relationship(const std::string* rels_xml, const std::string& type, const std::string& target,
                             const std::string& id_stem = "rIdStyles");

class ZipReader;

// Where a path to be replaced leads: itself, or the target of the symbolic link at path (replacing the link
// with a file would quietly split the file in two); broken_link (detail: path) for a link to nothing.
Result<std::string> followed_link(const std::string& path, Status broken_link);

// A file about to be replaced, as its writers share it: where it leads (followed_link), its folder and its name.
struct ReplacedFile {
    std::string target;
    std::string folder;
    std::string name;
};
Result<ReplacedFile> replaced_file(const std::string& path, Status broken_link);

// Whether this process may replace the existing regular file at path: its owner (root included) by the
// owner's write permission, anyone else by what the system says. A file made read-only is left alone.
bool may_replace(const std::string& path);

// Builds a package from `from`: each entry as it was, or with the bytes `replaced` holds for its name; then
// the parts `replaced` names that `from` lacks. Of entries sharing one name only the first is kept, the one
// the reader reads. False when an entry could not be carried over or the package not finished.
bool rebuild_package(const ZipReader& from, std::map<std::string, std::string> replaced, std::string& out);

// A part deflated already, for rebuild_package: its name, its raw deflate bytes, and the crc and size of what
// they inflate to.
struct DeflatedPart {
    std::string name;
    std::string deflated;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// rebuild_package, with one part (replacing the entry of its name, or added) given deflated already.
bool rebuild_package(const ZipReader& from, std::map<std::string, std::string> replaced, DeflatedPart deflated,
                     std::string& out);

// Adds an Override for part (no leading slash) to a content types part, in place of any the part already had;
// returns the new XML, or nothing when the content types part is not readable XML.
std::optional<std::string> add_override(const std::string& types_xml, const std::string& part,
                                        const std::string& content_type);

// Text as XML 1.0 can carry it, for everything a writer puts into a part: the code points XML forbids (C0
// controls other than tab, line feed and carriage return, U+FFFE, U+FFFF) are dropped, and each byte that is
// not part of well-formed UTF-8 (an encoded surrogate among them) becomes U+FFFD. A service's reply or a
// user's word file may hold any of them; one written raw makes the whole part unreadable.
std::string xml_text(std::string_view utf8);

}  // namespace platform
