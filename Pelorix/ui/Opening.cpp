/*
 * Checks an address or ssh target and hands it to Launcher, which opens the browser or a terminal.
 * For ssh the path runs in a fixed order: the target is checked, the private folder made and
 * verified, the script written with its permissions and moved into place, and only then is the
 * terminal started. A failure on the way ends it with a line in the system log; a refused host or
 * target ends it silently.
 */
#include "ui/Opening.h"

#include "common/Files.h"
#include "platform/Launcher.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QSaveFile>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The host is parsed as part of a whole URL and the result inspected, so "user@site" is refused
// because its first part turns into user info.
void openSite(const QString& host)
{
    const QUrl url(u"https://"_s + host, QUrl::StrictMode);
    if (host.isEmpty() || !url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty() ||
        !url.userInfo().isEmpty())
        return;
    Launcher::openUrl(url);
}

namespace SSHLogin {

bool targetAllowed(const QString& target)
{
    if (target.isEmpty())
        return false;
    // Goes by whole code points: in UTF-16 a letter beyond the basic plane would be two
    // surrogates, neither of them in a letter category.
    for (const char32_t c : target.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            continue;
        default:
            if (c == u'@' || c == u'.' || c == u'-' || c == u'_' || c == u':')
                continue;
            return false;
        }
    }
    return true;
}

QString quoted(const QString& value)
{
    QString inner = value;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    inner.replace(u'\'', u"'\\''"_s);
    return u'\'' + inner + u'\'';
}

// The tilde is expanded before quoting, because the shell leaves a quoted "~" as it is. exec puts
// ssh in the shell's place, so no shell remains after the login ends.
QString script(const QString& target, const QString& key)
{
    // "--" ends ssh's options: a target that starts with "-" stays a target.
    return u"#!/bin/sh\nclear\nexec ssh -i "_s + quoted(Files::expandTilde(key)) + u" -- "_s +
           quoted(target) + u'\n';
}

QString fileName(const QString& target)
{
    return u"ssh-"_s + QString(target).replace(u'@', u'_') + u".command"_s;
}

QString folder()
{
    // An unset, empty or relative value falls through to the cache folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return runtime + u"/Pelorix"_s;
    return Files::home() + u"/.cache/Pelorix"_s;
}

std::optional<QString> prepareFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // Makes only the parents; the last folder is left to mkdir, which creates it with mode 0700
    // from the start. One that already exists is no error here, as the checks below judge it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(native.constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return path + u" — не папка"_s;
    if (st.st_uid != ::geteuid())
        return path + u" — папка чужого пользователя"_s;
    // The mask takes in the setuid, setgid and sticky bits too, so 01700 is refused as well as
    // 0755.
    if ((st.st_mode & 07777) != 0700)
        return path + u" — доступ не только владельцу"_s;
    return std::nullopt;
}

} // namespace SSHLogin

void openSSHInTerminal(const QString& target, const QString& key)
{
    using namespace SSHLogin;
    if (!targetAllowed(target))
        return;
    const auto fail = [](const QString& why) {
        systemLog(u"Pelorix: не создан файл SSH: "_s + why);
    };
    const QString dir = folder();
    if (const std::optional<QString> refused = prepareFolder(dir))
        return fail(*refused);

    const QString path = dir + u'/' + fileName(target);
    // QSaveFile writes to a temporary file and renames it on commit; the early returns leave no
    // half-written script at the path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // The script is the owner's alone before it is moved into place.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ExeOwner)) {
        file.cancelWriting();
        return fail(file.errorString());
    }
    const QByteArray text = script(target, key).toUtf8();
    if (file.write(text) != text.size() || !file.commit())
        return fail(file.errorString());
    Launcher::openInTerminal(path);
}
