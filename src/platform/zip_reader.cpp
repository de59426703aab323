/*
 * Opens a zip package from a path or from memory and reports every failure as a PackageError,
 * which describe turns into a sentence. Missing paths, folders, empty files and one fixed
 * eight-byte signature are rejected before libzip sees the file. Both openers pass the libzip
 * archive to finish_open, which records every entry name once, so later lookups by name never call
 * libzip. Reading goes through stream: it checks encryption and the declared size, then inflates
 * the entry while counting bytes against a limit. read gathers those pieces into one string.
 */
#include "platform/zip_reader.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <cerrno>
#include <sys/stat.h>

namespace platform {

// Each enumerator maps to one fixed sentence. The return after the switch is reached only for a
// value outside the enumerators, such as one cast from an integer. The 256MiB in one of the texts
// is written by hand, so it has to change along with max_part_size.
std::string describe(PackageError error)
{
    switch (error) {
    case PackageError::none: return "没有错误";
    case PackageError::file_not_found: return "文件不存在";
    case PackageError::file_unreadable: return "文件无法读取（可能没有权限，或者这是一个文件夹）";
    case PackageError::not_zip: return "这不是Word文档（.docx），或者文件已经损坏";
    case PackageError::encrypted: return "文档设置了密码保护，请先去掉密码再检测";
    case PackageError::no_main_part: return "文档里没有正文部分，可能不是Word文档";
    case PackageError::malformed_xml: return "文档内容的格式有误（XML损坏）";
    case PackageError::too_large: return "文档解压后过大（超过256MiB），不予处理";
    case PackageError::too_deep: return "文档结构嵌套过深，不予处理";
    }
    return "未知错误";
}

ZipReader::~ZipReader()
{
    if (archive_) zip_discard(archive_);
}

// std::exchange leaves other holding null, so other's destructor will not discard the handle this
// reader now owns. bytes_ moves along with the archive because a memory archive reads from that
// buffer.
ZipReader::ZipReader(ZipReader&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)), bytes_(std::move(other.bytes_)), names_(std::move(other.names_))
{
}

ZipReader& ZipReader::operator=(ZipReader&& other) noexcept
{
    // The self-move guard matters: without it the archive would be discarded and then taken back
    // as a dangling handle.
    if (this != &other) {
        if (archive_) zip_discard(archive_);
        archive_ = std::exchange(other.archive_, nullptr);
        bytes_ = std::move(other.bytes_);
        names_ = std::move(other.names_);
    }
    return *this;
}

namespace {

// Returns true only when at least eight bytes are present and they equal this signature, so
// shorter input never matches. Both openers report a match as encrypted.
bool looks_like_ole(std::string_view head)
{
    static const unsigned char magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return head.size() >= 8 && std::equal(magic, magic + 8, reinterpret_cast<const unsigned char*>(head.data()));
}

PackageError from_zip_error(int code)
{
    switch (code) {
    case ZIP_ER_NOENT: return PackageError::file_not_found;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_MEMORY: return PackageError::file_unreadable;
    default: return PackageError::not_zip;
    }
}

}  // namespace

// The reader takes the archive before any check is made. If counting entries fails, the reader's
// destructor discards the archive as it goes out of scope, so the caller hands over ownership of
// the archive in every case.
std::optional<ZipReader> ZipReader::finish_open(zip* archive, std::shared_ptr<std::string> keep, PackageError& error)
{
    ZipReader reader;
    reader.archive_ = archive;
    reader.bytes_ = std::move(keep);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) {
        error = PackageError::not_zip;
        return std::nullopt;
    }
    reader.names_.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        // A name libzip cannot give is stored as empty rather than skipped. This keeps position i
        // in names_ equal to archive index i, which index_of relies on.
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        reader.names_.emplace_back(name ? name : "");
    }
    error = PackageError::none;
    return reader;
}

std::optional<ZipReader> ZipReader::open_file(const std::string& path, PackageError& error)
{
    // stat runs first so that a missing path (ENOENT, or ENOTDIR when a middle component is a
    // file) is told apart from one that exists but cannot be read. A folder passes stat and is
    // then refused by the S_ISREG check.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = (errno == ENOENT || errno == ENOTDIR) ? PackageError::file_not_found : PackageError::file_unreadable;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        error = PackageError::file_unreadable;
        return std::nullopt;
    }
    if (st.st_size == 0) {  // libzip would take an empty file for an empty archive
        error = PackageError::not_zip;
        return std::nullopt;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = PackageError::file_unreadable;
        return std::nullopt;
    }
    char head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (looks_like_ole(std::string_view(head, got))) {
        error = PackageError::encrypted;
        return std::nullopt;
    }
    int code = 0;
    zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        error = from_zip_error(code);
        return std::nullopt;
    }
    return finish_open(archive, nullptr, error);
}

std::optional<ZipReader> ZipReader::open_bytes(std::string_view bytes, PackageError& error)
{
    if (looks_like_ole(bytes)) {
        error = PackageError::encrypted;
        return std::nullopt;
    }
    if (bytes.empty()) {
        error = PackageError::not_zip;
        return std::nullopt;
    }
    // The 0 argument means libzip does not own the buffer, so the bytes must live as long as the
    // archive. They are copied into a shared string that the reader keeps in bytes_. The
    // shared_ptr keeps the buffer at one address even when the reader is moved.
    auto keep = std::make_shared<std::string>(bytes);
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* src = zip_source_buffer_create(keep->data(), keep->size(), 0, &zerr);
    if (!src) {
        zip_error_fini(&zerr);
        error = PackageError::file_unreadable;
        return std::nullopt;
    }
    // On success the archive takes over src. On failure src still belongs to this function, so it
    // is freed here.
    zip* archive = zip_open_from_source(src, ZIP_RDONLY, &zerr);
    if (!archive) {
        error = from_zip_error(zip_error_code_zip(&zerr));
        zip_source_free(src);
        zip_error_fini(&zerr);
        return std::nullopt;
    }
    zip_error_fini(&zerr);
    return finish_open(archive, std::move(keep), error);
}

// The exact pass runs first, so an exact name wins over a case-only match that comes earlier in
// the archive. Among several case-only matches, the first in archive order is returned. Example:
// asking for Word/Document.xml when only word/document.xml is stored returns word/document.xml.
std::string ZipReader::find(std::string_view name) const
{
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

// Compares exactly, so callers should pass the name that find returns. When names repeat, the
// first one wins.
std::int64_t ZipReader::index_of(const std::string& name) const
{
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<std::int64_t>(i);
    return -1;
}

std::optional<std::uint64_t> ZipReader::declared_size(const std::string& name) const
{
    const std::int64_t index = index_of(name);
    if (index < 0) return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    return st.size;
}

// Checks run in this order: entry present, stat readable, not encrypted, declared size within
// limit, then a running count during reading. A missing entry is reported as no_main_part whatever
// name was asked for.
bool ZipReader::stream(const std::string& name, PackageError& error, std::uint64_t limit,
                       const std::function<PackageError(std::string_view)>& sink) const
{
    const std::int64_t index = index_of(name);
    if (index < 0) {
        error = PackageError::no_main_part;
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
        error = PackageError::not_zip;
        return false;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        error = PackageError::encrypted;
        return false;
    }
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limit) {
        error = PackageError::too_large;
        return false;
    }
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        // Opening can still fail because of encryption when stat gave no encryption method, so the
        // password and unsupported-encryption codes are mapped to encrypted here.
        const int code = zip_error_code_zip(zip_get_error(archive_));
        error = (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
                    ? PackageError::encrypted
                    : PackageError::not_zip;
        return false;
    }
    // The declared size is only a hint: never trust it, and stop reading at the limit.
    std::uint64_t total = 0;
    // Each call to sink sees at most 64 KiB. The view is valid only during that call, because buf
    // is reused for the next piece.
    char buf[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buf, sizeof buf);
        if (n < 0) {
            zip_fclose(file);
            error = PackageError::not_zip;
            return false;
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        // Exactly limit bytes are allowed, and the piece that crosses the limit never reaches
        // sink. Example: with limit 100000, the first 65536-byte piece passes; a second full piece
        // brings total to 131072 and fails with too_large.
        if (total > limit) {
            zip_fclose(file);
            error = PackageError::too_large;
            return false;
        }
        const PackageError refused = sink(std::string_view(buf, static_cast<std::size_t>(n)));
        if (refused != PackageError::none) {
            zip_fclose(file);
            error = refused;
            return false;
        }
    }
    if (zip_fclose(file) != 0) {  // CRC mismatch and friends
        error = PackageError::not_zip;
        return false;
    }
    error = PackageError::none;
    return true;
}

std::optional<std::string> ZipReader::read(const std::string& name, PackageError& error, std::uint64_t limit) const
{
    std::string out;
    // The reservation is capped at limit because the declared size is unverified, so a false huge
    // size cannot force a huge allocation.
    if (const auto size = declared_size(name)) out.reserve(static_cast<std::size_t>(std::min(*size, limit)));
    const auto append = [&](std::string_view chunk) {
        out.append(chunk);
        return PackageError::none;
    };
    if (!stream(name, error, limit, append)) return std::nullopt;
    return out;
}

// Puts _rels/ before the last path segment and .rels after it. Example: an empty part gives
// _rels/.rels.
std::string rels_part_name(std::string_view part)
{
    const auto slash = part.rfind('/');
    const std::string_view dir = slash == std::string_view::npos ? std::string_view{} : part.substr(0, slash + 1);
    const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    std::string out(dir);
    out += "_rels/";
    out += file;
    out += ".rels";
    return out;
}

// A target starting with / begins at the package root; otherwise it begins at the folder of
// source_part. Each .. drops one segment but never goes past the root, and . and empty segments
// are skipped. The result has no leading slash. Example: source word/document.xml with target
// ../customXml/item1.xml starts from [word], the .. empties it, and the result is
// customXml/item1.xml.
std::string resolve_part_name(std::string_view source_part, std::string_view target)
{
    std::vector<std::string> segments;
    if (!target.empty() && target.front() == '/') {
        target.remove_prefix(1);
    } else {
        const auto slash = source_part.rfind('/');
        std::string_view dir = slash == std::string_view::npos ? std::string_view{} : source_part.substr(0, slash);
        std::size_t start = 0;
        // The !dir.empty() guard keeps a part with no folder from adding an empty segment that a
        // later .. would use up.
        while (start <= dir.size() && !dir.empty()) {
            const auto end = dir.find('/', start);
            segments.emplace_back(dir.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
    std::size_t start = 0;
    while (start <= target.size()) {
        const auto end = target.find('/', start);
        const std::string_view seg =
            target.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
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
