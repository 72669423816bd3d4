#pragma once

#include "config/AppConfig.h"

#include <optional>

// The Telegram settings every send uses unless it is given its own. The configuration
// loader replaces them after each successful load; a sender on any thread copies them out.
namespace TelegramAlerts {

// Replaces the stored settings; an absent value clears them.
void use(std::optional<AppConfig::Telegram> settings);
// A copy of the stored settings, absent before the first load that had usable ones.
std::optional<AppConfig::Telegram> current();

} // namespace TelegramAlerts
