/*
 * Startup helpers for the workbench program: its version string, the loading of Qt's own qtbase
 * translations for a locale, and the bilingual usage and data-source texts.
 */
#include "workbench/app_setup.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace workbench {

QString version()
{
    // QStringLiteral needs a literal, so CHENGWENXIA_VERSION has to be defined at build time as a
    // string literal.
    return QStringLiteral(CHENGWENXIA_VERSION);
}

std::unique_ptr<QTranslator> install_qt_translations(const QLocale& locale)
{
    auto translator = std::make_unique<QTranslator>();
    // Carried in the program where Qt has no translations beside it (Windows), else Qt's own folder.
    bool loaded = false;
    // The folders are tried in order, the program's resources first; once one loads, the rest are
    // skipped. The prefix "_" makes Qt look for files such as qtbase_zh_CN.qm.
    for (const QString& folder : {QStringLiteral(":/translations"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
        if (!loaded) loaded = translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder);
    // nullptr when no folder has the catalogue or installing it fails; otherwise the caller owns
    // the translator and must keep it alive while it is installed.
    if (!loaded) return nullptr;
    if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
    return translator;
}

QString usage_text()
{
    return QStringLiteral(
        "用法 / Usage: chengwenxia-workbench [文件或文件夹 FILE|FOLDER...]\n"
        "  打开澄文匣工作台，并把给出的文档（文件夹中的全部文档）加入文档列表。工作台已经打开时，\n"
        "  文档交给已打开的窗口，不再打开第二个窗口。\n"
        "  Opens the workbench with the documents given (a folder: every document in it). When the workbench\n"
        "  is open already, the documents go to that window and no second one opens.\n"
        "  --version   显示版本 / print the version\n"
        "  --help      显示本说明 / print this text\n");
}

// Only the model's source and the place of the licence texts differ between the Windows build and
// the others.
QString data_sources_text()
{
#ifdef _WIN32
    const QString licences = QStringLiteral("许可证全文见程序所在文件夹中的 licenses 文件夹。");
    // The Windows build carries the model itself, built from Debian's source package.
    const QString model = QStringLiteral("libime 语言模型（取自 Debian 的 libime 源码包，随程序装在 data\\libime 文件夹）");
#else
    const QString licences = QStringLiteral("许可证全文见 /usr/share/doc/chengwenxia/copyright。");
    const QString model = QStringLiteral("libime 语言模型和拼音词典（Debian 软件包 libime-data，按安装位置读取）");
#endif
    return QStringLiteral(
        "jieba 词典（Debian 软件包 python3-jieba）：MIT 许可证\n"
        "ECSpell 混淆集和训练语句（Lv 等，2023）：MIT 许可证\n"
        "Unihan 读音和异体字（Debian 软件包 unicode-data）：Unicode 许可证第 3 版\n") +
           model + QStringLiteral("：LGPL-2.1 或更新版本\n") + licences;
}

}  // namespace workbench
