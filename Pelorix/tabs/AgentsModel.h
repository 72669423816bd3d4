#pragma once

#include "config/AgentInfo.h"
#include "tabs/TabModels.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The agents tab: tiles per status, the hand-off chains, and a card per agent.
namespace AgentsModel {

struct Chip {
    QString id;
    std::optional<ColorRole> arrow; // the arrow before the chip; none before the first
    ColorRole dot = ColorRole::muted;
    QString name;
    QString status;
    ColorRole statusTone = ColorRole::muted;
    bool operator==(const Chip&) const = default;
};

struct Card {
    QString id;
    QString avatar; // the first grapheme of the name
    ColorRole avatarTone = ColorRole::secondary;
    ColorRole color = ColorRole::muted; // status colour of the avatar's disc and ring
    bool lit = false;         // busy or error: stronger disc and ring
    QString name;
    QString subline; // model and role
    QString pill;
    Level pillLevel = Level::ok;
    bool pillActive = false;
    QString task;
    ColorRole taskTone = ColorRole::muted;
    std::optional<double> progress; // busy only, within 0...1
    QString percent;
    std::optional<QString> since;
    QList<LogLine> log;
    bool operator==(const Card&) const = default;
};

struct Model {
    QList<TileModel> tiles;
    QList<QList<Chip>> chains;
    QList<Card> cards;
    std::optional<FeedNotice> notice; // no agents in the feed
    bool operator==(const Model&) const = default;
};

Model build(const QList<AgentInfo>& agents, const QDateTime& now);

// busy text, error bad, idle muted.
ColorRole statusTone(AgentInfo::Status status);
// The first user-perceived character: "👍🏽Бот" gives "👍🏽"; empty for an empty text.
QString firstGrapheme(const QString& text);

} // namespace AgentsModel
