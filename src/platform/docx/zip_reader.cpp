/*
 * Opens a zip package from a path or from bytes, records its entry names once, and reads single
 * entries under a size limit, turning libzip errors into Status values. open_file and open_bytes
 * both end in finish_open, which gives the libzip archive to a ZipReader and stores each entry's
 * name at its index. find and read then work from that name list. The reader owns the archive and,
 * for bytes, a shared copy that must live as long as the archive, because the buffer source reads
 * it in place without copying. Two free helpers build part names: a part's relationships part, and
 * a relationship target resolved against its source part.
 */
#include "docx/zip_reader.h"

#include <zip.h>

#include "platform/atomic_file.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

namespace platform {

ZipReader::~ZipReader()
{
    // A moved-from reader holds a null archive, so only the reader that currently owns the archive
    // discards it.
    if (archive_) zip_discard(archive_);
}

ZipReader::ZipReader(ZipReader&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)), bytes_(std::move(other.bytes_)), names_(std::move(other.names_))
{
}

ZipReader& ZipReader::operator=(ZipReader&& other) noexcept
{
    if (this != &other) {
        // The archive this reader already holds is discarded before taking the other's, so that
        // archive is not leaked.
        if (archive_) zip_discard(archive_);
        archive_ = std::exchange(other.archive_, nullptr);
        bytes_ = std::move(other.bytes_);
        names_ = std::move(other.names_);
    }
    return *this;
}

namespace {

bool looks_like_ole(std::string_view head)
{
    // The first eight bytes are compared with a fixed signature; a shorter head never matches.
    static const unsigned char magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return head.size() >= 8 && std::equal(magic, magic + 8, reinterpret_cast<const unsigned char*>(head.data()));
}

Status from_zip_error(int code)
{
    switch (code) {
    case ZIP_ER_NOENT: return Status::file_not_found;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_MEMORY: return Status::file_unreadable;
    // Every code not listed, such as an unrecognised archive format, is reported as not_zip.
    default: return Status::not_zip;
    }
}

}  // namespace

Result<ZipReader> ZipReader::finish_open(zip* archive, std::shared_ptr<std::string> keep)
{
    ZipReader reader;
    reader.archive_ = archive;
    reader.bytes_ = std::move(keep);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // The reader already owns the archive here, so returning a failure destroys it and its
    // destructor discards the archive.
    if (count < 0) return fail(Status::not_zip);
    reader.names_.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        // An entry whose name cannot be read is kept as "" so that every list position still
        // equals its libzip index.
        reader.names_.emplace_back(name ? name : "");
    }
    return reader;
}

Result<ZipReader> ZipReader::open_file(const std::string& path)
{
    const auto info = file_info(path);
    if (!info) return fail((errno == ENOENT || errno == ENOTDIR) ? Status::file_not_found : Status::file_unreadable);
    if (info->kind != FileKind::regular) return fail(Status::file_unreadable);
    // An empty file is rejected here rather than opening as an archive with no entries.
    if (info->size == 0) return fail(Status::not_zip);  // libzip would take an empty file for an empty archive
#ifdef _WIN32
    // libzip names files in the ANSI code page here: the file is read by its UTF-16 name instead.
    auto bytes = read_file(path, 512u * 1024 * 1024);
    if (!bytes) return fail(bytes.status() == Status::file_too_large ? Status::file_too_large : Status::file_unreadable);
    return open_bytes(*bytes);
#else
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(Status::file_unreadable);
    char head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // The head check comes before libzip, so a file starting with the signature is reported as
    // encrypted rather than not_zip.
    if (looks_like_ole(std::string_view(head, got))) return fail(Status::encrypted);
    int code = 0;
    zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) return fail(from_zip_error(code));
    return finish_open(archive, nullptr);
#endif
}

Result<ZipReader> ZipReader::open_bytes(std::string_view bytes)
{
    // The signature is checked before the empty check; an empty view fails both the signature
    // check and libzip, and ends as not_zip.
    if (looks_like_ole(bytes)) return fail(Status::encrypted);
    if (bytes.empty()) return fail(Status::not_zip);
    auto keep = std::make_shared<std::string>(bytes);
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* src = zip_source_buffer_create(keep->data(), keep->size(), 0, &zerr);
    if (!src) {
        zip_error_fini(&zerr);
        return fail(Status::file_unreadable);
    }
    zip* archive = zip_open_from_source(src, ZIP_RDONLY, &zerr);
    if (!archive) {
        const Status why = from_zip_error(zip_error_code_zip(&zerr));
        // Failed opens leave the source with the caller, so it is freed here. On success the
        // archive owns the source.
        zip_source_free(src);
        zip_error_fini(&zerr);
        return fail(why);
    }
    zip_error_fini(&zerr);
    return finish_open(archive, std::move(keep));
}

std::string ZipReader::find(std::string_view name) const
{
    // An exact match is preferred. Only then does an ASCII case-insensitive match count, for
    // example "_RELS/.rels" for "_rels/.rels". The stored spelling is returned, and "" when
    // nothing matches.
    for (const auto& n : names_)
        if (n == name) return n;
    for (const auto& n : names_) {
        if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return n;
    }
    return {};
}

std::int64_t ZipReader::index_of(const std::string& name) const
{
    // The match is exact. With duplicate names, the first index wins.
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<std::int64_t>(i);
    return -1;
}

Result<std::string> ZipReader::read(const std::string& name, std::uint64_t limit) const
{
    const std::int64_t index = index_of(name);
    if (index < 0) return fail(Status::no_main_part);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0) return fail(Status::not_zip);
    // Encrypted entries are refused before anything is inflated, as are entries whose declared
    // size is above the limit.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) return fail(Status::encrypted);
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limit) return fail(Status::part_too_large);
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(archive_));
        // A password or encryption failure on open is reported as encrypted. Any other failure is
        // reported as not_zip.
        return fail((code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
                        ? Status::encrypted
                        : Status::not_zip);
    }
    // The declared size is only a hint: room is reserved for it, but reading stops at the limit whatever it says.
    std::string out;
    if (st.valid & ZIP_STAT_SIZE) out.reserve(static_cast<std::size_t>(st.size));
    char buf[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buf, sizeof buf);
        if (n < 0) {
            zip_fclose(file);
            return fail(Status::not_zip);
        }
        if (n == 0) break;
        // The limit is also enforced while reading, so an entry with no declared size still cannot
        // grow the string past it.
        if (out.size() + static_cast<std::uint64_t>(n) > limit) {
            zip_fclose(file);
            return fail(Status::part_too_large);
        }
        // More than the archive declares: its directory and its data disagree, the package is damaged.
        if ((st.valid & ZIP_STAT_SIZE) && out.size() + static_cast<std::uint64_t>(n) > st.size) {
            zip_fclose(file);
            return fail(Status::not_zip);
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    if (zip_fclose(file) != 0) return fail(Status::not_zip);  // CRC mismatch and friends
    return out;
}

std::string rels_part_name(std::string_view part)
{
    // For example, "word/document.xml" gives "word/_rels/document.xml.rels", and "" gives
    // "_rels/.rels".
    const auto slash = part.rfind('/');
    const std::string_view dir = slash == std::string_view::npos ? std::string_view{} : part.substr(0, slash + 1);
    const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    std::string out(dir);
    out += "_rels/";
    out += file;
    out += ".rels";
    return out;
}

std::string resolve_part_name(std::string_view source_part, std::string_view target)
{
    std::vector<std::string> segments;
    // A leading '/' makes the target relative to the package root, so the source part's directory
    // is ignored.
    if (!target.empty() && target.front() == '/') {
        target.remove_prefix(1);
    } else {
        const auto slash = source_part.rfind('/');
        std::string_view dir = slash == std::string_view::npos ? std::string_view{} : source_part.substr(0, slash);
        std::size_t start = 0;
        while (start <= dir.size() && !dir.empty()) {
            const auto end = dir.find('/', start);
            segments.emplace_back(
                dir.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
    std::size_t start = 0;
    while (start <= target.size()) {
        const auto end = target.find('/', start);
        const std::string_view seg =
            target.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // For example, source "word/document.xml" and target "../media/a.png" start from [word];
        // ".." pops it, giving "media/a.png". A ".." at the root is dropped, and empty or "."
        // segments are skipped.
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.emplace_back(seg);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::string out;
    for (const auto& s : segments) {
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

}  // namespace platform
