/*
 * Locates config.json, puts the bundled default there on a first writable run, and loads the
 * result. load looks at the path, copies the default if nothing is there, chooses between the file
 * and the bundled default, and decodes the bytes it read. Each step that fails ends the load with
 * its own kind of error, so TelegramAlerts is reached only after a full success.
 */
#include "config/ConfigStore.h"

#include "common/Files.h"
#include "common/Formatters.h"
#include "config/StorageGuard.h"
#include "config/TelegramAlerts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace ConfigStore {

QString directory()
{
    return Files::home() + u"/Library/Application Support/Pelorix"_s;
}

QString url()
{
    return directory() + u"/config.json"_s;
}

static std::optional<Error> copyDefault(const QString& bundled, const QString& target)
{
    const QString folder = directory();
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        return Error{Error::Kind::createFolder, u"не удалось создать папку "_s + folder};
    QFile source(bundled);
    if (!source.copy(target))
        return Error{Error::Kind::copy,
                     u"не удалось скопировать настройки по умолчанию в "_s + target};
    // A copy of a resource inherits its read-only mode; the file is the user's to edit.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                      QFile::ReadOther);
    return std::nullopt;
}

// Anything at the path, a dangling link or a link loop included: such a file is the user's
// and unreadable, not missing.
static bool present(const QString& path)
{
    // lstat does not follow links, which is what lets a dangling one count as present.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

std::expected<AppConfig, Error> load(const std::optional<QString>& bundled)
{
    const QString path = url();
    const bool exists = present(path);
    if (!StorageGuard::readOnly && !exists && bundled)
        if (auto failed = copyDefault(*bundled, path))
            return std::unexpected(*failed);

    std::optional<QByteArray> bytes;
    QString source;
    QString why;
    // Only a read-only run with no file but with a default takes the other branch.
    if (exists || !StorageGuard::readOnly || !bundled) {
        // Looked at afresh, because copyDefault may have created the file since the first test.
        if (!present(path))
            return std::unexpected(Error{Error::Kind::notFound, u"файл не найден: "_s + path});
        source = path;
        const std::expected<QByteArray, Files::ReadFailure> read = Files::readBounded(path);
        if (read)
            bytes = *read;
        else if (read.error() == Files::ReadFailure::tooLarge)
            why = u": файл больше "_s + bytesText(quint64(Files::maxReadBytes));
    } else {
        // The application's own default, which may live among its resources.
        source = *bundled;
        QFile file(source);
        if (!QFileInfo(source).isDir() && file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
            // readAll returns what it got even if reading broke off, so a partial result is
            // dropped here.
            if (file.error() != QFileDevice::NoError)
                bytes.reset();
        }
    }
    if (!bytes)
        return std::unexpected(Error{Error::Kind::read, u"не удалось прочитать "_s + source + why});

    auto config = AppConfig::fromJson(*bytes);
    if (!config)
        return std::unexpected(Error{Error::Kind::decode, config.error().description});
    // An absent or unusable section is passed on as nullopt.
    TelegramAlerts::use(config->effectiveTelegram());
    return std::move(*config);
}

} // namespace ConfigStore
