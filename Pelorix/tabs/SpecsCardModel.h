#pragma once

#include "collectors/MacSpecs.h"
#include "tabs/CardParts.h"

#include <QList>
#include <QString>

#include <optional>

// The Mac's fixed specifications: the chip and four tiles in two rows.
struct SpecsCardModel {
    QString trailing; // the model name
    bool waiting = true;
    QString chip;
    QList<TileModel> tiles; // memory, disk; cores, system

    bool operator==(const SpecsCardModel&) const = default;

    static SpecsCardModel build(const std::optional<MacSpecs>& specs);
};
