/*
 * Qt-side helpers: the shared window font, and a modal QMessageBox with one line per entry and an
 * optional timed close.
 */
#include "platform_qt/ui_helpers.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

namespace platform {

QFont my_font_style1()
{
    QFont font(QStringLiteral("Deja_Vu_Sans_Mono.ttf"), 11, QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    return font;
}

void QtMessagePresenter::show_message(const QString& title, const QStringList& lines, const std::optional<QFont>& font,
                                      int autoclose_seconds)
{
    QMessageBox box;
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(title);
    box.setText(lines.join(QLatin1Char('\n')));
    box.setStandardButtons(QMessageBox::Ok);
    // The single OK button is relabelled in Chinese.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    if (font) box.setFont(*font);
    // The timer is tied to the box, so it does not fire once the box is gone. accept() closes the
    // box just as pressing OK would.
    if (autoclose_seconds > 0) QTimer::singleShot(autoclose_seconds * 1000, &box, &QMessageBox::accept);
    box.exec();
}

}  // namespace platform
