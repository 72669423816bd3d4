/*
 * Makes flush requests wait until the ring's consumed count reaches a target or a deadline passes.
 * A request joins the pending list and is settled at once; if any waiter is left, the poll hook is
 * switched on, and later settle calls empty the list and switch it off. Answers leave through the
 * answer hook.
 */
#include "FlushHandshake.h"

#include "mic/Diag.h"

#include <QMetaType>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Seconds since 1970 as a date; none for what is not a plain number or lies beyond any
// date a clock gives (about 3000 years either way).
std::optional<QDateTime> dateOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        break;
    default:
        return std::nullopt;
    }
    const double seconds = value.toDouble();
    // The limit also keeps the milliseconds, at most 1e14, well inside qint64.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e11)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000), Qt::UTC);
}

} // namespace

QString FlushHandshake::defaultPrefix()
{
    return u"org.pelorix.Station"_s;
}

QString FlushHandshake::flushRequest(const QString& prefix)
{
    return prefix + u".flush"_s;
}

QString FlushHandshake::flushDone(const QString& prefix)
{
    return prefix + u".flushed"_s;
}

QString FlushHandshake::holdNotice(const QString& prefix)
{
    return prefix + u".hold"_s;
}

FlushHandshake::Request FlushHandshake::read(const QString& object, const QVariantMap& userInfo,
                                             const QDateTime& arrival)
{
    // A missing key gives an invalid QVariant, which fails both type checks and so leads to the
    // fallbacks.
    const QVariant id = userInfo.value(u"id"_s);
    return {id.typeId() == QMetaType::QString ? id.toString() : object,
            dateOf(userInfo.value(u"t"_s)).value_or(arrival)};
}

FlushHandshake::FlushHandshake(const Ring& ring, Hooks hooks) : ring(ring), hooks(std::move(hooks))
{
}

void FlushHandshake::handle(const QString& id, bool listening, std::optional<qint64> momentIndex,
                            bool noiseOn, const QDateTime& now)
{
    // Nothing plays, or nothing has come yet: nothing of that moment is held back.
    if (!listening || !momentIndex) {
        hooks.answer(id);
        return;
    }
    // For moment index 16000 the target is 17600, or 18112 with suppression on.
    pending.append({id, *momentIndex + margin + (noiseOn ? suppressorDelay : 0),
                    now.addMSecs(deadlineMs)});
    // Each call adds one waiter, so removing one is enough to keep the limit.
    if (pending.size() > waiterLimit)
        answer(pending.takeFirst(), ring.consumed());
    // Settling before the poll starts means a request whose audio has already gone does not switch
    // it on.
    settle(false, now);
    if (!pending.isEmpty() && !polling) {
        polling = true;
        hooks.poll(true);
    }
}

void FlushHandshake::settle(bool finishing, const QDateTime& now)
{
    if (pending.isEmpty())
        return;
    // Read once, so all waiters of this pass are judged by the same count.
    const qint64 consumed = ring.consumed();
    QList<Waiter> left;
    for (const Waiter& w : std::as_const(pending)) {
        // The deadline itself still counts as waiting: a request made at 0 ms times out after 2000
        // ms, not at it.
        if (finishing || consumed >= w.index || now > w.deadline)
            answer(w, consumed);
        else
            left.append(w);
    }
    pending = std::move(left);
    // The flag keeps the hook calls paired: no stop is sent unless a start went before.
    if (pending.isEmpty() && polling) {
        polling = false;
        hooks.poll(false);
    }
}

void FlushHandshake::answer(const Waiter& w, qint64 consumed)
{
    // The count alone picks the wording, so the second text also covers waiters answered early by
    // the limit or by the end of the stream.
    Diag::log(u"хвост для QelVoice: %1 (ждали отсчёт %2, отдано %3)"_s
                  .arg(consumed >= w.index ? u"отдан"_s : u"по таймауту"_s)
                  .arg(w.index)
                  .arg(consumed));
    hooks.answer(w.id);
}
