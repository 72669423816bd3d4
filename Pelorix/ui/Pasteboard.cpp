/*
 * Goes through QGuiApplication, so an application object must exist before the call.
 */
#include "ui/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Pasteboard {

void put(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace Pasteboard
