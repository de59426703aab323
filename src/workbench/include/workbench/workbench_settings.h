#pragma once

// What the workbench remembers between runs, in $XDG_CONFIG_HOME/chengwenxia/workbench.ini (QSettings, INI):
// the service's APP_ID and API_KEY, the pace, the chosen engine and check options, the last folder and the
// window's size and place. The SECRET_KEY is never written here: it lives in the system keyring. The file is
// readable by its owner only.

#include "analysis/check_session.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace workbench {

struct WorkbenchSettings {
    std::string app_id;
    std::string api_key;
    double interval_seconds = analysis::default_interval_seconds;  // pause after each request to the service
    std::optional<analysis::Engine> engine;   // the engine last chosen; nothing: never chosen
    bool at_semicolon = false;
    bool reviewed_copy = true;
    bool suggestions = false;
    bool official_profile = false;
    QString last_folder;
    QByteArray geometry;
    std::string endpoint = analysis::default_service_base;  // the service's address (a stand-in's, in tests)
    QString report_folder;                                   // empty: ~/分析结果
};

// workbench.ini in the per-user settings folder; empty when there is none.
QString default_settings_path();

// Reads the settings at path; what is missing or unreadable keeps its default.
WorkbenchSettings load_settings(const QString& path);
// Writes them (the folder is made when missing), the file private to its owner. False when they could not be
// written.
bool save_settings(const QString& path, const WorkbenchSettings& settings);

// The engine to preselect: the one last chosen, unless it needs the service and no APP_ID or API_KEY is set;
// without a remembered choice, the service when both are set, else the built-in checker.
analysis::Engine preselected_engine(const WorkbenchSettings& settings);

// Where reports and reviewed copies go.
QString report_folder(const WorkbenchSettings& settings);

}  // namespace workbench
