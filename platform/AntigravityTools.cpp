#include "platform/AntigravityTools.h"

#include <QDir>
#include <QStandardPaths>

namespace AntigravityTools {

QString executable()
{
    // A relative entry such as "." would make the tool depend on the working folder.
    QStringList folders;
    for (const QString& entry : qEnvironmentVariable("PATH").split(QDir::listSeparator()))
        if (QDir::isAbsolutePath(entry))
            folders.append(entry);
    if (folders.isEmpty()) // findExecutable would fall back on PATH itself
        return {};
    return QStandardPaths::findExecutable(QStringLiteral("antigravity-tools"), folders);
}

} // namespace AntigravityTools
