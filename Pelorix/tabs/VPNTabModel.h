#pragma once

#include "collectors/Probes.h"
#include "config/AppConfig.h"
#include "config/VPNNodeExtra.h"
#include "tabs/CardParts.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The four summary tiles of the VPN page and the text of its empty state.
struct VPNTabModel {
    QList<TileModel> tiles;
    std::optional<QString> empty; // when no probe has come back

    bool operator==(const VPNTabModel&) const = default;

    // How the targets are probed: "TCP 8443 с Mac" when they share a port, "TCP с Mac" when
    // their ports differ or none is configured.
    static QString probedText(const AppConfig* config);
    static VPNTabModel build(const QList<ProbeResult>& vpn,
                             const QHash<QString, VPNNodeExtra>& nodes, const AppConfig* config);
};
