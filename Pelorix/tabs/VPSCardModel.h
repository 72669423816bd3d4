#pragma once

#include "collectors/RemoteCollector.h"
#include "config/AppConfig.h"
#include "tabs/CardParts.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What the VPS card shows: which server, how old its data is, the last error, the
// resources with their levels, the day's history, logins and the systemd services.
struct VPSCardModel {
    enum class Body { connecting, nothing, stats };

    QString title;
    QString trailing;
    std::optional<QString> error; // "SSH: …", never dimmed
    Body body = Body::connecting;
    bool dim = false;         // stale snapshot: stats at 0.45
    QList<MeterModel> meters; // processor, memory, swap, disk
    QList<SparkModel> sparks; // CPU and memory, between the memory and swap meters
    QString logins;
    QList<RowModel> services;

    // Context menu: present only with a loaded configuration.
    bool menu = false;
    QString sshTarget;
    QString sshKey;
    QString address; // what "Скопировать адрес" copies

    bool operator==(const VPSCardModel&) const = default;

    struct Input {
        const std::optional<VPSInfo>& vps;
        const std::optional<QString>& error;
        const std::optional<QDateTime>& fetchedAt;
        const QHash<QString, QList<double>>& sparks;
        const AppConfig* config; // null while none is loaded
    };
    static VPSCardModel build(const Input& in, const QDateTime& now);

    // The snapshot's age for the title: "119 с" up to 119 seconds, then whole minutes.
    static QString snapshotAge(const QDateTime& generatedAt, const QDateTime& now);
    static Level diskLevel(quint64 used, quint64 total);
    static Level swapLevel(quint64 used, quint64 total);
};
