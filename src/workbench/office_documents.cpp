/*
 * Turns .doc, .wps, .rtf and .odt documents into .docx by running LibreOffice headless as a child
 * process. find_office_program finds the program. signature_problem compares a file's first bytes
 * with what its extension promises before any conversion is tried. convert_to_docx runs one
 * conversion into a given folder, with a LibreOffice profile of its own. docx_maker wraps these
 * into a callable that passes every other path through unchanged and gives each convertible file a
 * fresh numbered subfolder of one temporary folder; that folder lasts as long as any copy of the
 * callable.
 */
#include "workbench/office_documents.h"

#include "platform/file_system.h"
#include "platform_qt/ui_helpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>

namespace workbench {

using platform::qs;
using platform::u8;

namespace {

// Gives the extension with its dot, ASCII letters lowercased, so "Report.DOC" gives ".doc" and a
// name without an extension gives an empty string.
std::string lower_extension(const std::filesystem::path& path)
{
    std::string ext = platform::utf8_from_path(path.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Every conversion problem is reported under the one status, conversion_failed, with the text as
// its message.
platform::Failure failed(const QString& why)
{
    return platform::fail(platform::Status::conversion_failed, u8(why));
}

}  // namespace

bool is_convertible(const std::filesystem::path& path)
{
    const std::string ext = lower_extension(path);
    return ext == ".doc" || ext == ".wps" || ext == ".rtf" || ext == ".odt";
}

QString find_office_program()
{
    // soffice is tried before libreoffice; the first one found on the search path wins.
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) return found;
    }
#ifdef _WIN32
    // LibreOffice's installer puts it under Program Files, not on the search path.
    for (const char* variable : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"}) {
        // Each program-folder variable is tried in turn: an unset one is skipped, and the first
        // folder holding the program wins.
        const QString folder = qEnvironmentVariable(variable);
        if (folder.isEmpty()) continue;
        const QString program = QDir(folder).filePath(QStringLiteral("LibreOffice/program/soffice.exe"));
        if (QFile::exists(program)) return QDir::toNativeSeparators(program);
    }
#endif
    return {};
}

QString office_missing_text()
{
#ifdef _WIN32
    return QStringLiteral("检测 .doc、.wps、.rtf 和 .odt 文档需要 LibreOffice：请从 https://zh-cn.libreoffice.org "
                          "下载安装 LibreOffice 后重新添加，或在 Word、WPS 中另存为 .docx");
#else
    return QStringLiteral("检测 .doc、.wps、.rtf 和 .odt 文档需要 LibreOffice：请安装 LibreOffice Writer"
                          "（sudo apt install libreoffice-writer）后重新添加，或在 Word、WPS 中另存为 .docx");
#endif
}

// An empty result means the content fits the extension, or that the file could not be opened at
// all. An unopenable file is not blamed here: convert_to_docx then reports it missing, or
// LibreOffice fails on it. Any other result is the message telling what the content is not.
QString signature_problem(const std::filesystem::path& path)
{
    QFile file(qs(platform::utf8_from_path(path)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Reads at most eight bytes. A shorter file gives a shorter head, and that head fails every
    // comparison below.
    const QByteArray head = file.read(8);
    const std::string ext = lower_extension(path);
    if (ext == ".doc" || ext == ".wps") {
        if (head == QByteArray::fromHex("d0cf11e0a1b11ae1")) return {};
        return QStringLiteral("文件内容不是 Word 97–2003 或 WPS 文档（可能已损坏，或扩展名不对）");
    }
    if (ext == ".rtf") {
        if (head.startsWith("{\\rtf")) return {};
        return QStringLiteral("文件内容不是 RTF 文档（可能已损坏，或扩展名不对）");
    }
    if (ext == ".odt") {
        if (head.startsWith("PK\x03\x04")) return {};
        return QStringLiteral("文件内容不是 ODF 文本文档（可能已损坏，或扩展名不对）");
    }
    // Reached for any extension that is_convertible rejects.
    return QStringLiteral("不是可转换的文档类型");
}

DocxMaker docx_maker(const QString& office)
{
    // The one temporary folder is shared by every copy of the callable and removed when the last
    // copy goes. The serial names subfolders 0, 1, 2 and so on, so two documents with the same
    // stem never write into the same out folder.
    auto folder = std::make_shared<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("chengwenxia-XXXXXX")));
    auto serial = std::make_shared<std::atomic<int>>(0);
    return [folder, serial, office](const std::filesystem::path& p) -> platform::Result<std::filesystem::path> {
        // A .docx, or anything else not convertible, comes back unchanged, so the callable can be
        // applied to every job of a run.
        if (!is_convertible(p)) return p;
        if (!folder->isValid()) return failed(QStringLiteral("无法创建临时文件夹"));
        // The serial is atomic, so the post-increment gives each call its own number even when
        // calls overlap.
        return convert_to_docx(office, p, platform::path_from_utf8(u8(folder->filePath(QString::number((*serial)++)))));
    };
}

platform::Result<std::filesystem::path> convert_to_docx(const QString& office, const std::filesystem::path& input,
                                                        const std::filesystem::path& folder, int timeout_ms)
{
    // An empty program means none is installed; the message says how to get one.
    if (office.isEmpty()) return failed(office_missing_text());
    if (const QString problem = signature_problem(input); !problem.isEmpty()) return failed(problem);
    const QString in = qs(platform::utf8_from_path(input));
    if (!QFile::exists(in)) return platform::fail(platform::Status::file_not_found, u8(in));
    const QDir dir(qs(platform::utf8_from_path(folder)));
    if (!dir.mkpath(QStringLiteral("profile")) || !dir.mkpath(QStringLiteral("out")))
        return failed(QStringLiteral("无法创建临时文件夹"));
    // The work folder is made owner-only before LibreOffice writes the document's content into it.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess process;
    process.setProgram(office);
    // A profile of its own: the user's LibreOffice settings are not touched, and a LibreOffice the user has
    // open does not take the request over.
    process.setArguments({QStringLiteral("-env:UserInstallation=") +
                              QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(QUrl::FullyEncoded),
                          QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                          QStringLiteral("--convert-to"), QStringLiteral("docx:MS Word 2007 XML"),
                          QStringLiteral("--outdir"), dir.filePath(QStringLiteral("out")), in});
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    // The program gets thirty seconds to start; the conversion itself gets timeout_ms.
    if (!process.waitForStarted(30000)) return failed(QStringLiteral("无法启动 LibreOffice：") + process.errorString());
    // On timeout the process is killed and given five more seconds to end, so it is gone before
    // QProcess is destroyed.
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished(5000);
        // The limit is shown in whole seconds: a timeout_ms of 90500 reads as 90.
        return failed(QStringLiteral("LibreOffice 在 %1 秒内没有转换完成，已停止").arg(timeout_ms / 1000));
    }
    const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
    // LibreOffice names its output after the input's stem, so a/报告.rtf becomes out/报告.docx.
    const QString out = dir.filePath(QStringLiteral("out/") + qs(platform::utf8_from_path(input.stem())) +
                                     QStringLiteral(".docx"));
    QFile made(out);
    // Success is judged by the output, not by the exit code: the file must exist and start with
    // the same fixed four bytes the .odt check looks for. A non-zero exit only adds its code to
    // the message.
    if (!made.open(QIODevice::ReadOnly) || !made.read(4).startsWith("PK\x03\x04")) {
        QString why = QStringLiteral("LibreOffice 无法打开这个文档，没有生成 .docx");
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            why += QStringLiteral("（退出码 %1）").arg(process.exitCode());
        // Of the merged output, only the line that starts at the first "Error:" is added;
        // everything else LibreOffice printed is dropped.
        const qsizetype error_at = said.indexOf(QLatin1String("Error:"));
        if (error_at >= 0) why += QStringLiteral("：") + said.mid(error_at).section(QLatin1Char('\n'), 0, 0);
        return failed(why);
    }
    return platform::path_from_utf8(u8(out));
}

}  // namespace workbench
