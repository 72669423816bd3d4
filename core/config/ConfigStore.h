#pragma once

#include "config/AppConfig.h"

#include <QString>

#include <expected>
#include <optional>

// Where the settings live and how config.json is loaded. Holds no state: every call looks
// at the disk afresh.
namespace ConfigStore {

struct Error {
    enum class Kind {
        createFolder, // the first-run copy could not create the settings folder
        copy,         // the first-run copy failed
        notFound,     // no config.json and no default to fall back on
        read,         // the file exists but cannot be read
        decode,       // not JSON, or not a configuration
    };
    Kind kind;
    QString description; // Russian, shown after "Не прочитан config.json: "
};

// $HOME/Library/Application Support/Pelorix. Creates nothing.
QString directory();
// config.json inside directory(). Does not test that it exists.
QString url();

// Reads config.json. When it is missing, a writable run first copies `bundled` (the
// application's default, e.g. ":/config.json") there; a read-only run reads `bundled` in
// place. An existing file is never replaced, however broken. A successful load hands the
// usable Telegram settings to TelegramAlerts; a failed one leaves them alone.
std::expected<AppConfig, Error> load(const std::optional<QString>& bundled);

} // namespace ConfigStore
