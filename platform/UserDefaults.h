#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

class QSettings;
class QTemporaryDir;

// The user's small preferences ("theme", "dashboardTab", ...), kept in an INI file at
// $XDG_CONFIG_HOME/Pelorix/Pelorix.conf (~/.config when unset). Every write from this
// process announces its key through `changed`, so views can follow a preference.
// While storage is read-only (the demonstration) writes are kept for the run alone and the
// file is left as it is.
// Safe to call from any thread; `changed` is emitted on the writer's thread.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // The process-wide instance; its file is chosen when it is first used.
    static UserDefaults& shared();
    // The file that `shared()` uses, from the environment as it is now.
    static QString defaultPath();

    explicit UserDefaults(const QString& path, QObject* parent = nullptr);
    ~UserDefaults() override;

    // Invalid when the key was never written (or was removed).
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    QString path() const;

signals:
    void changed(const QString& key);

private:
    mutable std::mutex lock;
    // Where the preferences live when the user's file cannot be read.
    std::unique_ptr<QTemporaryDir> spare;
    std::unique_ptr<QSettings> settings;
    // This run's writes while storage is read-only; an empty value is a removed key.
    QHash<QString, std::optional<QVariant>> kept;
};
