/*
 * Turns check results into table rows and writes them as CSV or as an Excel workbook. append_rows
 * flattens each finding's fragments into Rows, and write_rows picks the format from the file
 * extension. For CSV, csv_text builds the bytes directly. For xlsx, the library writes a workbook
 * inside a private temporary folder, and its bytes are read back. Either way, the bytes reach the
 * target only through platform::replace_file_atomically.
 */
#include "export/findings_export.h"

#include "analysis/rules.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"

#ifdef CHENGWENXIA_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <system_error>

namespace findings_export {

namespace {

std::string lower_extension(const std::filesystem::path& file)
{
    // Lowercases byte by byte, so ".XLSX" and ".Xlsx" both become ".xlsx". Non-ASCII bytes pass
    // through unchanged.
    std::string ext = platform::utf8_from_path(file.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

void put_csv_field(std::string& out, const std::string& field)
{
    std::string value = field;
    // The apostrophe goes in before the quoting test, so it ends up inside any quotes. For
    // example, "-5" becomes '-5 without quotes.
    if (!value.empty() && std::string_view("=+-@").find(value.front()) != std::string_view::npos) value.insert(0, "'");
    // A field is quoted when it holds a comma, a quote or a line break, or when it starts or ends
    // with a space, so the spaces survive. An empty field is written as nothing.
    if (value.find_first_of(",\"\r\n") == std::string::npos && (value.empty() || (value.front() != ' ' && value.back() != ' '))) {
        out += value;
        return;
    }
    out += '"';
    for (const char c : value) {
        // An inner quote is doubled. Example: say "hi" becomes "say ""hi""".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

#ifdef CHENGWENXIA_HAVE_XLSXWRITER

// A folder of this process's own in the system's temporary folder, removed when done.
class PrivateFolder {
public:
    PrivateFolder()
    {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) return;
        static std::atomic<unsigned> serial{0};
        // create_directory returns false when the name is already taken, so each attempt tries a
        // new clock stamp together with the process-wide serial. After 20 failures, path_ stays
        // empty.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
            const std::filesystem::path candidate =
                base / ("chengwenxia-export-" + std::to_string(stamp) + "-" + std::to_string(serial++));
            if (std::filesystem::create_directory(candidate, ec) && !ec) {
                // Restricts the folder to its owner, since the workbook's temporary files are
                // written there. An error here is ignored and the folder is still used.
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace, ec);
                path_ = candidate;
                return;
            }
        }
    }
    ~PrivateFolder()
    {
        std::error_code ec;
        // Errors while removing are swallowed, because a destructor cannot report them.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

platform::Result<std::string> xlsx_bytes(const std::vector<Row>& rows)
{
    const PrivateFolder folder;
    // An empty path means no folder could be made. The export fails before the library is touched.
    if (folder.path().empty()) return platform::fail(platform::Status::export_failed, "无法创建临时文件夹");
    const std::string temp_dir = platform::utf8_from_path(folder.path());
    const std::string file = platform::utf8_from_path(folder.path() / "findings.xlsx");
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    // Points the library's scratch files at the private folder as well, so remove_all clears them
    // together with the workbook.
    options.tmpdir = const_cast<char*>(temp_dir.c_str());
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    if (!book) return platform::fail(platform::Status::export_failed, "无法创建工作簿");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "检测结果");
    lxw_format* title = workbook_add_format(book);
    format_set_bold(title);
    lxw_format* wrapped = workbook_add_format(book);
    format_set_text_wrap(wrapped);
    format_set_align(wrapped, LXW_ALIGN_VERTICAL_TOP);
    // The seven widths line up with the seven column_titles, because the loop indexes both with c.
    // Columns 2 and 6, the sentence and the clause, wrap and align to the top.
    const double widths[] = {28, 10, 60, 14, 14, 22, 40};
    for (lxw_col_t c = 0; c < column_titles.size(); ++c) {
        worksheet_set_column(sheet, c, c, widths[c], c == 2 || c == 6 ? wrapped : nullptr);
        worksheet_write_string(sheet, 0, c, column_titles[c], title);
    }
    lxw_row_t r = 1;
    for (const Row& row : rows) {
        worksheet_write_string(sheet, r, 0, row.document.c_str(), nullptr);
        worksheet_write_number(sheet, r, 1, static_cast<double>(row.paragraph), nullptr);
        worksheet_write_string(sheet, r, 2, row.sentence.c_str(), nullptr);
        worksheet_write_string(sheet, r, 3, row.wrong.c_str(), nullptr);
        worksheet_write_string(sheet, r, 4, row.suggestion.c_str(), nullptr);
        worksheet_write_string(sheet, r, 5, row.source.c_str(), nullptr);
        worksheet_write_string(sheet, r, 6, row.clause.c_str(), nullptr);
        ++r;
    }
    worksheet_freeze_panes(sheet, 1, 0);
    // Titles sit in row 0 and data in rows 1 to rows.size(), so the filter spans exactly those
    // rows. With no rows it covers only the title row.
    worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows.size()), column_titles.size() - 1);
    if (const lxw_error e = workbook_close(book); e != LXW_NO_ERROR)
        return platform::fail(platform::Status::export_failed, lxw_strerror(e));
    // The file is read back, capped at 2^31 bytes, before the folder's destructor removes it.
    return platform::read_file(file, std::size_t{1} << 31);
}

#endif

}  // namespace

void append_rows(std::vector<Row>& rows, const std::string& document, const analysis::CheckResult& result,
                 const LeaveOut& leave_out)
{
    // One row per error fragment, not per finding. A finding with three fragments adds three rows,
    // and a finding with none adds nothing.
    for (const analysis::PlacedFinding& pf : result.findings) {
        for (const analysis::ErrorFragment& f : pf.reply.item.vec_fragment) {
            // An empty LeaveOut keeps every fragment.
            if (leave_out && leave_out(pf.reply.text, f)) continue;
            // Adds 1 to the paragraph index, so origin.paragraph 0 shows as paragraph 1.
            rows.push_back(Row{document, pf.sentence.origin.paragraph + 1, pf.reply.text, f.ori_frag, f.correct_frag,
                               analysis::finding_source(f.rule), analysis::rule_citation(f.rule)});
        }
    }
}

std::optional<Format> format_for(const std::filesystem::path& file)
{
    const std::string ext = lower_extension(file);
    if (ext == ".xlsx") return Format::xlsx;
    if (ext == ".csv") return Format::csv;
    return std::nullopt;
}

bool xlsx_available()
{
#ifdef CHENGWENXIA_HAVE_XLSXWRITER
    return true;
#else
    return false;
#endif
}

std::string csv_text(const std::vector<Row>& rows)
{
    std::string out = "\xEF\xBB\xBF";
    // The title line follows the leading bytes directly and is not passed through put_csv_field.
    for (std::size_t c = 0; c < column_titles.size(); ++c) {
        if (c) out += ',';
        out += column_titles[c];
    }
    out += "\r\n";
    for (const Row& row : rows) {
        put_csv_field(out, row.document);
        out += ',';
        // The paragraph number is digits only, so it never needs quoting.
        out += std::to_string(row.paragraph);
        for (const std::string* field : {&row.sentence, &row.wrong, &row.suggestion, &row.source, &row.clause}) {
            out += ',';
            put_csv_field(out, *field);
        }
        out += "\r\n";
    }
    return out;
}

platform::Outcome write_rows(const std::filesystem::path& file, const std::vector<Row>& rows)
{
    const std::optional<Format> format = format_for(file);
    // The name is checked before any rows are formatted. For an unknown extension, the detail is
    // just the file name.
    if (!format) return platform::fail(platform::Status::export_format, platform::utf8_from_path(file.filename()));
    std::string bytes;
    if (*format == Format::csv) {
        bytes = csv_text(rows);
    } else {
#ifdef CHENGWENXIA_HAVE_XLSXWRITER
        platform::Result<std::string> made = xlsx_bytes(rows);
        if (!made) return made.failure();
        bytes = std::move(*made);
#else
        // A .xlsx name is recognised even in a build without the library, but it fails here
        // without writing anything.
        return platform::fail(platform::Status::export_failed, "这个版本不能写 .xlsx 文件，请改存为 .csv");
#endif
    }
    // The existing file is not touched until all the bytes exist. Any earlier failure returns
    // before this line.
    return platform::replace_file_atomically(platform::utf8_from_path(file), bytes);
}

}  // namespace findings_export
