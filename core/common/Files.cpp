#include "Files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace Files {

QString home()
{
    return QDir::homePath();
}

QString expandTilde(const QString& path)
{
    if (path == u"~")
        return home();
    if (path.startsWith(u"~/"))
        return home() + path.sliced(1);
    return path;
}

bool writeAtomically(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace Files
