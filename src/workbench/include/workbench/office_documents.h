#pragma once

// Documents of other kinds (.doc, .wps, .rtf, .odt) are checked as the .docx LibreOffice makes of them, when
// LibreOffice is installed. The file's first bytes must match its kind before LibreOffice sees it (LibreOffice
// ends with success even when it could not read a file, and makes a document of garbage from random bytes);
// it runs headless with a profile of its own in a private temporary folder, within a time limit, with the
// file names as arguments (no shell); and what it made must be there and be a .docx.

#include "platform/status.h"

#include <QString>

#include <filesystem>
#include <functional>

namespace workbench {

// True for .doc, .wps, .rtf and .odt (any case).
bool is_convertible(const std::filesystem::path& path);

// LibreOffice's program (soffice or libreoffice on the search path); empty when it is not installed.
QString find_office_program();

// What the list says of a document of another kind when LibreOffice is not installed.
QString office_missing_text();

// Why the file's content does not match its kind; empty when it does (or cannot be read: the conversion
// then says why).
QString signature_problem(const std::filesystem::path& path);

// Turns a document of another kind into the .docx to check, each in a folder of its own under a private
// temporary folder that lasts as long as the function (and its copies); a .docx is given back as it is.
using DocxMaker = std::function<platform::Result<std::filesystem::path>(const std::filesystem::path&)>;
DocxMaker docx_maker(const QString& office);

// Converts input into a .docx in folder (a private temporary folder; made when missing) with office, within
// timeout_ms. The .docx, or conversion_failed with the reason.
platform::Result<std::filesystem::path> convert_to_docx(const QString& office, const std::filesystem::path& input,
                                                        const std::filesystem::path& folder, int timeout_ms = 120000);

}  // namespace workbench
