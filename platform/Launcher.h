#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Handing things to the desktop: a web address to the browser, a script to a new terminal
// window. Neither waits for the program it starts nor reports how it fared; false only when
// the program could not be started at all.
namespace Launcher {

// xdg-open with the address as its one argument.
bool openUrl(const QUrl& url);
// $TERMINAL (split into words as a shell would: "kitty -1" is kitty with -1), else
// x-terminal-emulator, given "-e" and the script's path as separate arguments (never through
// a shell), as Debian's terminal interface asks. A terminal that cannot be started, or a
// $TERMINAL that cannot be split, goes to the system log.
bool openInTerminal(const QString& scriptPath);

// The words of `text` as the shell splits a command line, quotes and backslashes removed:
// blanks separate words; '…' keeps everything as it stands; "…" keeps all but a backslash
// before $ ` " \ or a newline; a backslash elsewhere keeps the next character (and drops
// itself and a newline). Nothing is expanded. Nothing when a quote is left open.
std::optional<QStringList> shellWords(const QString& text);

} // namespace Launcher
