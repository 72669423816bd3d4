#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <expected>
#include <optional>

// The fixed facts of the computer.
struct MacSpecs {
    QString model;
    QString chip;
    int cores = 0; // all logical processors
    std::optional<int> performanceCores;
    std::optional<int> efficiencyCores;
    quint64 memory = 0;  // bytes
    quint64 storage = 0; // total capacity of the volume at "/", bytes
    QString os;
    // The second lines of the card's tiles, where the system tells them: the memory's kind
    // ("DDR4"), the disk's ("SSD", "HDD") and the kernel ("Linux 6.1").
    std::optional<QString> memoryKind;
    std::optional<QString> storageKind;
    std::optional<QString> kernel;

    // The marketed size in gigabytes of a byte count ("16" for 16 GiB of memory).
    static int marketingGB(quint64 bytes);

    bool operator==(const MacSpecs&) const = default;
    // The two core counts and the three kinds may be missing or null; the other keys are
    // required. An error names the key that failed (empty when the value is not an object).
    static std::expected<MacSpecs, QString> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;
};
