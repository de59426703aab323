/*
 * Saves and restores the document list as JSON: a documents array holding one object per document,
 * with its path, state, an optional reason and done/total progress. document_list_json and
 * restore_document_list convert between the model and bytes, and save_document_list and
 * load_document_list add the file step. A failed read or a malformed file restores nothing,
 * without any error being reported.
 */
#include "workbench/document_list_file.h"

#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/user_folders.h"
#include "platform_qt/ui_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>

namespace workbench {

using platform::qs;
using platform::u8;

namespace {

// Upper limit handed to read_file when loading the list file.
constexpr std::size_t max_list_bytes = 16 * 1024 * 1024;

// A document still being checked is saved as waiting, so it comes back waiting to be checked
// again.
const char* state_name(DocumentState s)
{
    switch (s) {
    case DocumentState::waiting:
    case DocumentState::checking: return "waiting";
    case DocumentState::done: return "done";
    case DocumentState::stopped: return "stopped";
    case DocumentState::failed: return "failed";
    case DocumentState::skipped: return "skipped";
    }
    return "waiting";
}

// Unknown or missing names, including "waiting", come back as waiting.
DocumentState state_named(const QString& name)
{
    if (name == QLatin1String("done")) return DocumentState::done;
    if (name == QLatin1String("stopped")) return DocumentState::stopped;
    if (name == QLatin1String("failed")) return DocumentState::failed;
    if (name == QLatin1String("skipped")) return DocumentState::skipped;
    return DocumentState::waiting;
}

}  // namespace

// Empty when the data folder is unavailable; save then reports that there is no place for the
// list, and load does nothing.
QString default_document_list_path()
{
    const auto folder = platform::user_folder(platform::UserFolder::data);
    if (!folder) return {};
    return qs(platform::utf8_from_path(*folder / "workbench-documents.json"));
}

QByteArray document_list_json(const DocumentModel& documents)
{
    QJsonArray list;
    for (const DocumentEntry& e : documents.entries()) {
        QJsonObject o;
        o.insert(QStringLiteral("path"), qs(platform::utf8_from_path(e.path)));
        o.insert(QStringLiteral("state"), QLatin1String(state_name(e.state)));
        if (!e.reason.isEmpty()) o.insert(QStringLiteral("reason"), e.reason);
        o.insert(QStringLiteral("done"), static_cast<qint64>(e.done));
        o.insert(QStringLiteral("total"), static_cast<qint64>(e.total));
        list.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("documents"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Returns how many paths were newly added; paths already in the model are left alone.
int restore_document_list(const QByteArray& json, DocumentModel& documents)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) return 0;
    int added = 0;
    for (const QJsonValue& v : doc.object().value(QStringLiteral("documents")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString path = o.value(QStringLiteral("path")).toString();
        if (path.isEmpty()) continue;
        // row is read before add, so it is the index the new entry gets. add returns 0 for a path
        // already listed, and that path's saved state is then ignored.
        const int row = documents.rowCount();
        if (documents.add({platform::path_from_utf8(u8(path))}) == 0) continue;
        ++added;
        const DocumentState state = state_named(o.value(QStringLiteral("state")).toString());
        // A state the list gives by itself (跳过 for a kind it cannot check) stays as the list says now.
        if (documents.entry(row).state == DocumentState::skipped) continue;
        documents.update(row, [&](DocumentEntry& e) {
            // A saved skipped becomes waiting, because add is the one that judges skipping now.
            // Negative counts in the file are clamped to 0, e.g. done -3 → 0.
            e.state = state == DocumentState::skipped ? DocumentState::waiting : state;
            e.reason = o.value(QStringLiteral("reason")).toString();
            e.done = static_cast<std::size_t>(std::max<qint64>(0, o.value(QStringLiteral("done")).toInteger()));
            e.total = static_cast<std::size_t>(std::max<qint64>(0, o.value(QStringLiteral("total")).toInteger()));
        });
    }
    return added;
}

QString save_document_list(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty()) return QStringLiteral("没有保存文档列表的位置");
    const std::filesystem::path file = platform::path_from_utf8(u8(path));
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const platform::Outcome saved = platform::replace_file_atomically(
        u8(path), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), platform::real_file_ops(),
        0600);
    if (!saved) return qs(saved.message());
    return {};
}

int load_document_list(const QString& path, DocumentModel& documents)
{
    if (path.isEmpty()) return 0;
    const platform::Result<std::string> bytes = platform::read_file(u8(path), max_list_bytes);
    if (!bytes) return 0;
    return restore_document_list(QByteArray::fromStdString(*bytes), documents);
}

}  // namespace workbench
