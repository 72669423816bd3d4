#pragma once

#include <QString>

// The system clipboard, as the copy buttons and menus use it.
namespace Pasteboard {

// Clears the clipboard, then puts `text` on it as plain text.
void put(const QString& text);

} // namespace Pasteboard
