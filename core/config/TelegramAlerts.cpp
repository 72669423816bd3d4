/*
 * Keeps the current Telegram settings in one lock-guarded box for the whole process.
 */
#include "config/TelegramAlerts.h"

#include "common/Locked.h"

namespace TelegramAlerts {

namespace {

Locked<std::optional<AppConfig::Telegram>>& settings()
{
    static Locked<std::optional<AppConfig::Telegram>> box;
    return box;
}

} // namespace

void use(std::optional<AppConfig::Telegram> value)
{
    auto& box = settings();
    const std::lock_guard guard(box.lock);
    box.v = std::move(value);
}

std::optional<AppConfig::Telegram> current()
{
    auto& box = settings();
    const std::lock_guard guard(box.lock);
    // The copy is made while the lock is held, so a later use() cannot change what the caller
    // received.
    return box.v;
}

} // namespace TelegramAlerts
