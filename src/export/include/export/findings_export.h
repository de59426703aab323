#pragma once

// The findings of checked documents as a table to hand on: an Excel workbook (.xlsx) or a CSV file (UTF-8 with
// a byte order mark, which Excel needs to read Chinese text). One row per wrong stretch, in the columns
// 文档, 段落序号, 句子, 错误写法, 建议写法, 来源, 依据. The file is replaced atomically: a reader sees the old
// table or the new one, never part of one.

#include "analysis/check_session.h"
#include "platform/status.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace findings_export {

struct Row {
    std::string document;       // the document's file name
    std::size_t paragraph = 0;  // counted from 1, as a reader counts
    std::string sentence;       // the sentence as checked
    std::string wrong;          // the wrong stretch
    std::string suggestion;     // its correction; empty when the stretch is to be deleted
    std::string source;         // 在线服务, 内置检查·同音字, …
    std::string clause;         // the rule's clause or source; empty for the service
};

inline constexpr std::array<const char*, 7> column_titles = {"文档", "段落序号", "句子", "错误写法",
                                                             "建议写法", "来源", "依据"};

// Whether a fragment of a sentence is left out (one the user dismissed).
using LeaveOut = std::function<bool(const std::string& sentence, const analysis::ErrorFragment& fragment)>;

// Appends the rows of one document's result; document is the name the table shows.
void append_rows(std::vector<Row>& rows, const std::string& document, const analysis::CheckResult& result,
                 const LeaveOut& leave_out = {});

enum class Format { xlsx, csv };

// The format a file name asks for (.xlsx or .csv, any case); nothing for any other name.
std::optional<Format> format_for(const std::filesystem::path& file);

// Whether .xlsx files can be written by this build.
bool xlsx_available();

// The rows as CSV: a byte order mark, a title line, CRLF line ends, fields quoted where needed. A field that
// a spreadsheet would take for a formula (starting with =, +, -, @) gets a leading apostrophe.
std::string csv_text(const std::vector<Row>& rows);

// Writes the rows to file in the format its name asks for. Fails with export_format for another name,
// export_failed (detail: why) when the workbook cannot be made, else as replacing a file fails.
platform::Outcome write_rows(const std::filesystem::path& file, const std::vector<Row>& rows);

}  // namespace findings_export
