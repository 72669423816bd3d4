#include "platform/Launcher.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace Launcher {

bool openUrl(const QUrl& url)
{
    return QProcess::startDetached(u"xdg-open"_s, {url.toString(QUrl::FullyEncoded)});
}

bool openInTerminal(const QString& scriptPath)
{
    QString terminal = qEnvironmentVariable("TERMINAL");
    if (terminal.isEmpty())
        terminal = u"x-terminal-emulator"_s;
    return QProcess::startDetached(terminal, {u"-e"_s, scriptPath});
}

} // namespace Launcher
