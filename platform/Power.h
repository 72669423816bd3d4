#pragma once

#include <QString>

#include <expected>
#include <optional>

// Power supplies of the running system, read from <sysRoot>/class/power_supply.
namespace Power {

struct Sources {
    std::optional<int> percent; // charge of the first battery
    bool onMains = false;       // some external supply (mains or USB) is online
    bool charging = false;      // the first battery charges
};

// Absent when the system lists no power supply of its own (a device's battery is not one);
// why not when the supplies cannot be read for now (no descriptor or memory left): that is
// not the same as having none.
std::expected<std::optional<Sources>, QString>
read(const QString& sysRoot = QStringLiteral("/sys"));

} // namespace Power
