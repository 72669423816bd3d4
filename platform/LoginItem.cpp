#include "platform/LoginItem.h"

#include "common/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace LoginItem {

namespace {

// Whether the entry's own group says Hidden=true: the desktop's way of switching an
// autostart entry off without deleting it.
bool hidden(const QByteArray& entry)
{
    bool inEntry = false;
    for (const QByteArray& raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (inEntry && equals > 0 && line.left(equals).trimmed() == "Hidden")
            return line.mid(equals + 1).trimmed() == "true";
    }
    return false;
}

} // namespace

QString path()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + u"/.config"_s;
    return base + u"/autostart/pelorix.desktop"_s;
}

QString executable()
{
    const QString target = QFile::symLinkTarget(u"/proc/self/exe"_s);
    return QFileInfo(target).isExecutable() ? target : QString();
}

Status status()
{
    return status(executable());
}

Status status(const QString& executable)
{
    if (executable.isEmpty() || !QFileInfo(executable).isExecutable())
        return Status::notFound;
    // An entry that cannot be read (a FIFO, a folder, a huge file) registers nothing.
    const std::optional<QByteArray> entry = Files::readFile(path());
    if (!entry)
        return Status::notRegistered;
    return hidden(*entry) ? Status::notRegistered : Status::enabled;
}

std::expected<void, QString> registerItem()
{
    return registerItem(executable());
}

std::expected<void, QString> registerItem(const QString& executable)
{
    if (executable.isEmpty() || !QFileInfo(executable).isExecutable())
        return std::unexpected(u"не найден исполняемый файл программы"_s);
    const QByteArray entry = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Pelorix\n"
                             "Exec=" +
                             execValue(executable).toUtf8() +
                             "\n"
                             "X-GNOME-Autostart-enabled=true\n";
    if (!Files::writeAtomically(path(), entry))
        return std::unexpected(u"не удалось записать "_s + path());
    return {};
}

std::expected<void, QString> unregisterItem()
{
    QFile entry(path());
    if (!entry.exists() || entry.remove())
        return {};
    return std::unexpected(u"не удалось удалить "_s + path() + u": "_s + entry.errorString());
}

QString execValue(const QString& executable)
{
    // The quoting rule of Exec first, then the escapes of every string value on top of it,
    // so a backslash in the path ends up as four.
    QString quoted = u"\""_s;
    for (const QChar c : executable) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
        if (c == u'%')
            quoted += u'%';
    }
    quoted += u'"';
    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\': value += u"\\\\"_s; break;
        case '\n': value += u"\\n"_s; break;
        case '\t': value += u"\\t"_s; break;
        case '\r': value += u"\\r"_s; break;
        default: value += c;
        }
    }
    return value;
}

} // namespace LoginItem
