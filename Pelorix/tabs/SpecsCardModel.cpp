#include "tabs/SpecsCardModel.h"

using namespace Qt::StringLiterals;

namespace {

// "8P + 4E", "8P", "4E"; "ЦП" when neither kind is known.
QString coreKinds(const MacSpecs& specs)
{
    QStringList parts;
    if (specs.performanceCores)
        parts << QString::number(*specs.performanceCores) + u"P"_s;
    if (specs.efficiencyCores)
        parts << QString::number(*specs.efficiencyCores) + u"E"_s;
    return parts.isEmpty() ? u"ЦП"_s : parts.join(u" + "_s);
}

} // namespace

SpecsCardModel SpecsCardModel::build(const std::optional<MacSpecs>& specs)
{
    SpecsCardModel model;
    if (!specs)
        return model;
    model.waiting = false;
    model.trailing = specs->model;
    model.chip = specs->chip;
    const auto tile = [](const QString& title, const QString& value, const QString& sub) {
        return TileModel{title, value, sub, Level::ok, QString()};
    };
    QString os = specs->os;
    os.remove(u"macOS "_s);
    // The second lines say only what the system told: a kind it keeps to itself is left out.
    model.tiles = {
        tile(u"Память"_s, QString::number(MacSpecs::marketingGB(specs->memory)) + u" ГБ"_s,
             specs->memoryKind.value_or(QString())),
        tile(u"Диск"_s, QString::number(MacSpecs::marketingGB(specs->storage)) + u" ГБ"_s,
             specs->storageKind.value_or(QString())),
        tile(u"Ядра"_s, QString::number(specs->cores), coreKinds(*specs)),
        tile(u"Система"_s, os, specs->kernel.value_or(u"macOS"_s)),
    };
    return model;
}
