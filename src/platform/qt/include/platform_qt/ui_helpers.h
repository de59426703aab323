#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include "platform/file_system.h"

#include <filesystem>
#include <optional>

namespace platform {

// The font of both windows and most message boxes; where the family is missing, Qt picks its fallback face.
QFont my_font_style1();

// Shows message boxes. The window program uses the Qt one; tests record what would have been shown.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    // A modal box with one line per entry, an optional title and font, closing itself after autoclose_seconds
    // (0: only when dismissed). Returns when it is closed.
    virtual void show_message(const QString& title, const QStringList& lines, const std::optional<QFont>& font,
                              int autoclose_seconds) = 0;
};

// Standard QMessageBox dialogs (accessible like every Qt dialog).
class QtMessagePresenter final : public MessagePresenter {
public:
    void show_message(const QString& title, const QStringList& lines, const std::optional<QFont>& font,
                      int autoclose_seconds) override;
};

// UTF-8 std::string to QString and back, naming the encoding.
inline QString qs(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string u8(const QString& s)
{
    return s.toUtf8().toStdString();
}

// A file's path as Qt gives it (a dialog, a drop, the command line) as the system's path type. Never a path
// made from the UTF-8 text itself: Windows would read that in the ANSI code page and lose the Chinese names.
inline std::filesystem::path path_of(const QString& file)
{
    return path_from_utf8(u8(file));
}

// A path as the user reads it, with the system's own separators (C:\项目 资料 on Windows). Only for showing:
// what is stored or handed on keeps the form it had.
inline QString shown_path(const QString& path)
{
    return qs(path_as_shown(u8(path)));
}
inline QString shown_path(const std::filesystem::path& path)
{
    return qs(path_as_shown(utf8_from_path(path)));
}

}  // namespace platform
