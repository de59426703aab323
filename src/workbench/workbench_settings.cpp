/*
 * Reads and writes WorkbenchSettings as an INI file through QSettings, under service/, check/ and
 * window/ keys, and derives two values from them: the engine to preselect and the folder for
 * reports. load_settings starts from the struct's defaults and takes only the values that read
 * well. save_settings makes the file owner-only before QSettings writes it, and stores the service
 * address only when it differs from the built-in one.
 */
#include "workbench/workbench_settings.h"

#include "platform/file_system.h"
#include "settings/credentials.h"
#include "platform_qt/ui_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace workbench {

using platform::qs;
using platform::u8;

QString default_settings_path()
{
    const std::filesystem::path path = settings::workbench_settings_path();
    // With no per-user settings folder the path is empty, and load_settings and save_settings then
    // do nothing.
    if (path.empty()) return {};
    return qs(platform::utf8_from_path(path));
}

WorkbenchSettings load_settings(const QString& path)
{
    WorkbenchSettings s;
    // An empty path gives the defaults untouched.
    if (path.isEmpty()) return s;
    QSettings ini(path, QSettings::IniFormat);
    s.app_id = u8(ini.value(QStringLiteral("service/app_id")).toString());
    s.api_key = u8(ini.value(QStringLiteral("service/api_key")).toString());
    bool ok = false;
    const double interval = ini.value(QStringLiteral("service/interval_seconds")).toDouble(&ok);
    // An interval that is not a number, or that falls outside the allowed range, keeps the
    // default; it is not clamped.
    if (ok && interval >= analysis::min_interval_seconds && interval <= analysis::max_interval_seconds)
        s.interval_seconds = interval;
    const QString endpoint = ini.value(QStringLiteral("service/endpoint")).toString();
    if (!endpoint.isEmpty()) s.endpoint = u8(endpoint);
    s.engine = analysis::engine_named(u8(ini.value(QStringLiteral("check/engine")).toString()));
    // The struct's own value is the default given to QSettings, so a missing key leaves it as it
    // was.
    s.at_semicolon = ini.value(QStringLiteral("check/at_semicolon"), s.at_semicolon).toBool();
    s.reviewed_copy = ini.value(QStringLiteral("check/reviewed_copy"), s.reviewed_copy).toBool();
    s.suggestions = ini.value(QStringLiteral("check/suggestions"), s.suggestions).toBool();
    s.official_profile = ini.value(QStringLiteral("check/official_profile"), s.official_profile).toBool();
    s.report_folder = ini.value(QStringLiteral("check/report_folder")).toString();
    s.last_folder = ini.value(QStringLiteral("window/last_folder")).toString();
    s.geometry = ini.value(QStringLiteral("window/geometry")).toByteArray();
    return s;
}

bool save_settings(const QString& path, const WorkbenchSettings& s)
{
    if (path.isEmpty()) return false;
    // A folder that cannot be made shows up below: the open or setPermissions fails, and the
    // result is false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The file names the API_KEY: it is its owner's alone. It is made private before anything is written,
    // and the writer, which replaces it with a new file, keeps the permissions of the file it replaces.
    const QFileDevice::Permissions private_mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(path);
    // A new file is created empty with owner read and write only, so the API_KEY is never written
    // into a file with wider rights.
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly, private_mode)) return false;
        file.close();
    }
    // An existing file is narrowed too, whatever permissions it had before.
    if (!file.setPermissions(private_mode)) return false;
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(QStringLiteral("service/app_id"), qs(s.app_id));
    ini.setValue(QStringLiteral("service/api_key"), qs(s.api_key));
    ini.setValue(QStringLiteral("service/interval_seconds"), s.interval_seconds);
    // Only an address that differs from the default is stored. The default removes any old entry,
    // so a later default applies.
    if (s.endpoint != analysis::default_service_base)
        ini.setValue(QStringLiteral("service/endpoint"), qs(s.endpoint));
    else
        ini.remove(QStringLiteral("service/endpoint"));
    // With no engine chosen the key is left alone, so an entry written earlier stays in the file.
    if (s.engine) ini.setValue(QStringLiteral("check/engine"), qs(analysis::engine_name(*s.engine)));
    ini.setValue(QStringLiteral("check/at_semicolon"), s.at_semicolon);
    ini.setValue(QStringLiteral("check/reviewed_copy"), s.reviewed_copy);
    ini.setValue(QStringLiteral("check/suggestions"), s.suggestions);
    ini.setValue(QStringLiteral("check/official_profile"), s.official_profile);
    if (!s.report_folder.isEmpty()) ini.setValue(QStringLiteral("check/report_folder"), s.report_folder);
    ini.setValue(QStringLiteral("window/last_folder"), s.last_folder);
    ini.setValue(QStringLiteral("window/geometry"), s.geometry);
    ini.sync();
    // sync forces the write, and status then shows whether the write, or the file's format,
    // failed.
    return ini.status() == QSettings::NoError;
}

analysis::Engine preselected_engine(const WorkbenchSettings& s)
{
    const bool credentials = !s.app_id.empty() && !s.api_key.empty();
    // A remembered local choice always stands; a remembered service or both only when APP_ID and
    // API_KEY are both set. For example, both remembered without an API_KEY gives local, and
    // nothing remembered with both keys set gives service.
    if (s.engine && (*s.engine == analysis::Engine::local || credentials)) return *s.engine;
    return credentials ? analysis::Engine::service : analysis::Engine::local;
}

QString report_folder(const WorkbenchSettings& s)
{
    // A report folder that was never set means 分析结果 in the home folder.
    if (!s.report_folder.isEmpty()) return s.report_folder;
    return QDir::home().filePath(QStringLiteral("分析结果"));
}

}  // namespace workbench
