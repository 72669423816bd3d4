/*
 * Words a failed system read for the log and tells passing shortages from other errors.
 */
#include "platform/Unreadable.h"

#include <cerrno>

namespace Unreadable {

QString why(const QString& source, int error)
{
    return source + QStringLiteral(": ") + qt_error_string(error);
}

bool isShortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

} // namespace Unreadable
