#pragma once

#include "collectors/Nodes.h"
#include "collectors/Probes.h"
#include "config/AppConfig.h"
#include "config/VPNNodeExtra.h"
#include "tabs/CardParts.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// One VPN target: its probe, the feed's facts about the node and the fleet's reading of it.
struct VPNNodeCardModel {
    QString id; // name + host of the probe
    Level level = Level::ok;
    QString name;
    QString place; // the feed's location, else the host
    QString pill;  // "доступен" or "нет ответа"
    QString ping;  // milliseconds or "—"
    Level pingLevel = Level::ok;
    std::optional<QString> connections; // the count, with its noun below it
    QString connectionsNoun;
    SparkModel history;
    QList<MeterModel> meters; // CPU, memory, disk; empty without a fleet node
    bool dim = false;         // the node was missing from the last fleet read
    std::optional<QString> missing;
    std::optional<QString> staleAge;
    QList<QString> protocols;
    std::optional<QString> traffic;

    bool menu = false;
    QString sshTarget;
    QString sshKey;
    QString host; // what "Скопировать адрес" copies

    bool operator==(const VPNNodeCardModel&) const = default;

    struct Input {
        const ProbeResult& probe;
        const NodeState* node;          // null when the fleet does not know the host
        const VPNNodeExtra* extra;      // null when the feed does not
        std::optional<double> staleAge; // seconds since the node last answered
        const QHash<QString, QList<double>>& sparks;
        const AppConfig* config;
    };
    static VPNNodeCardModel build(const Input& in);
    // The configured VPS login when the node is the VPS itself, else root on the node.
    static QString sshTargetFor(const QString& vpsSSH, const QString& host);
};

// "подключение", "подключения", "подключений" after a count.
QString connectionNoun(qint64 count);
