#pragma once

// What the workbench program sets up around its window: Qt's own translations, the version, the usage text,
// and the data sources named in 关于.

#include <QLocale>
#include <QString>
#include <QTranslator>

#include <memory>

namespace workbench {

// The program's version, as the package gives it.
QString version();

// Installs Qt's own translations (qtbase_<locale>) for locale, so that the standard dialogs and buttons
// (打开, 取消, 文件名) speak the user's language; nothing when the system has none for it. Removed again when
// the returned translator is destroyed.
std::unique_ptr<QTranslator> install_qt_translations(const QLocale& locale);

// chengwenxia-workbench --help.
QString usage_text();

// The data the built-in checker is built from, each with its licence, one a line.
QString data_sources_text();

}  // namespace workbench
