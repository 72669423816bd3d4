#include "platform/UserDefaults.h"

#include "common/Files.h"
#include "config/StorageGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

UserDefaults& UserDefaults::shared()
{
    static UserDefaults* instance = new UserDefaults(defaultPath());
    return *instance;
}

QString UserDefaults::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Pelorix/Pelorix.conf");
}

// An explicit path: QSettings caches its standard folders on first use, so a test that
// moves XDG_CONFIG_HOME later would otherwise still write into the old one.
UserDefaults::UserDefaults(const QString& path, QObject* parent) : QObject(parent)
{
    // QSettings opens its file with a plain blocking open and reads all of it: a FIFO at the
    // path would hold the program for ever. Preferences that cannot be read are this run's
    // alone, in a file of its own, and the user's path is left as it is.
    QString file = path;
    if (QFileInfo::exists(path) && !Files::readFile(path)) {
        spare = std::make_unique<QTemporaryDir>();
        file = spare->filePath(QFileInfo(path).fileName());
    }
    settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

UserDefaults::~UserDefaults() = default;

QVariant UserDefaults::value(const QString& key) const
{
    std::lock_guard guard(lock);
    if (auto it = kept.find(key); it != kept.end())
        return it->value_or(QVariant());
    return settings->value(key);
}

bool UserDefaults::contains(const QString& key) const
{
    std::lock_guard guard(lock);
    if (auto it = kept.find(key); it != kept.end())
        return it->has_value();
    return settings->contains(key);
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    {
        std::lock_guard guard(lock);
        if (StorageGuard::readOnly) {
            kept.insert(key, value);
        } else {
            settings->setValue(key, value);
            settings->sync();
        }
    }
    emit changed(key);
}

void UserDefaults::remove(const QString& key)
{
    {
        std::lock_guard guard(lock);
        if (StorageGuard::readOnly) {
            kept.insert(key, std::nullopt);
        } else {
            settings->remove(key);
            settings->sync();
        }
    }
    emit changed(key);
}

QString UserDefaults::path() const
{
    return settings->fileName();
}
