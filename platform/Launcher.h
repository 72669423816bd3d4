#pragma once

#include <QString>
#include <QUrl>

// Handing things to the desktop: a web address to the browser, a script to a new terminal
// window. Neither waits for the program it starts nor reports how it fared; false only when
// the program could not be started at all.
namespace Launcher {

// xdg-open with the address as its one argument.
bool openUrl(const QUrl& url);
// $TERMINAL, else x-terminal-emulator, given "-e" and the script's path as separate arguments
// (never through a shell), as Debian's terminal interface asks.
bool openInTerminal(const QString& scriptPath);

} // namespace Launcher
