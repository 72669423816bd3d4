/*
 * Converts a sync item to and from JSON through one field table, and derives its severity and
 * Russian status text from the state alone.
 */
#include "config/SyncItem.h"

#include "config/FeedCoding.h"

using namespace Qt::StringLiterals;
using FeedCoding::field;

namespace {

constexpr auto fields = std::tuple{
    field("name", &SyncItem::name),   field("kind", &SyncItem::kind),
    field("state", &SyncItem::state), field("detail", &SyncItem::detail),
    field("last", &SyncItem::last),   field("progress", &SyncItem::progress),
};

} // namespace

Level SyncItem::level() const
{
    // Without a default label the compiler can warn when a new state is not handled here.
    switch (state) {
    case State::paused:
        return Level::warn;
    case State::error:
        return Level::bad;
    case State::synced:
    case State::syncing:
    case State::unknown:
        // An unknown state counts as ok, so missing data raises no warning; stateText() is what
        // tells it apart.
        break;
    }
    return Level::ok;
}

QString SyncItem::stateText() const
{
    switch (state) {
    case State::synced:
        return u"синхронизировано"_s;
    case State::syncing:
        return u"синхронизируется"_s;
    case State::paused:
        return u"на паузе"_s;
    case State::error:
        return u"ошибка"_s;
    case State::unknown:
        break;
    }
    return u"нет данных"_s;
}

std::expected<SyncItem, QString> SyncItem::fromJson(const QJsonValue& json)
{
    return FeedCoding::decodeRecord<SyncItem>(json, fields);
}

QJsonObject SyncItem::toJson() const
{
    return FeedCoding::encodeRecord(*this, fields);
}
