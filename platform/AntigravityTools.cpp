#include "platform/AntigravityTools.h"

#include <QStandardPaths>

namespace AntigravityTools {

QString executable()
{
    return QStandardPaths::findExecutable(QStringLiteral("antigravity-tools"));
}

} // namespace AntigravityTools
