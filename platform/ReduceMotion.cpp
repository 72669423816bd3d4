/*
 * Decides whether to reduce motion from an environment override, else from a cached desktop
 * answer. The first enabled() call without an override builds the follower, which reads the portal
 * and then subscribes to its change signal. The first reads and later signals both decode through
 * reducedFrom(), so they follow the same rules. readDesktop() makes the same two reads but neither
 * uses nor fills the cache.
 */
#include "platform/ReduceMotion.h"

#include "platform/SessionBus.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

using namespace Qt::StringLiterals;

namespace {

const QString service = u"org.freedesktop.portal.Desktop"_s;
const QString path = u"/org/freedesktop/portal/desktop"_s;
const QString interface = u"org.freedesktop.portal.Settings"_s;
const QString appearance = u"org.freedesktop.appearance"_s;
const QString gnome = u"org.gnome.desktop.interface"_s;

// The portal's Read wraps the value in one variant more than ReadOne does.
QVariant unwrap(QVariant value)
{
    // Peels one layer per turn, so a value wrapped twice takes two turns and a bare one none.
    while (value.canConvert<QDBusVariant>() && value.typeId() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

// The two keys have opposite senses: reduced-motion 1 gives true and 0 gives false, while
// enable-animations false gives true. Absent means no usable answer, which callers must keep apart
// from false.
std::optional<bool> reducedFrom(const QString& space, const QString& key, const QVariant& raw)
{
    const QVariant value = unwrap(raw);
    if (space == appearance && key == u"reduced-motion"_s) {
        bool ok = false;
        const uint v = value.toUInt(&ok);
        if (ok)
            return v == 1;
    }
    // Without the type check, an invalid value would convert to false and so read as reduced
    // motion.
    if (space == gnome && key == u"enable-animations"_s && value.typeId() == QMetaType::Bool)
        return !value.toBool();
    return std::nullopt;
}

std::optional<bool> readOne(const QDBusConnection& bus, const QString& space, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, u"Read"_s);
    call << space << key;
    // A portal that is slow to start must not hold up the first frame for long.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 400);
    // An error reply, a timeout included, counts as no answer, so the caller can try the next key.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reducedFrom(space, key, reply.arguments().constFirst());
}

// Keeps the cached answer in step with the portal's announcements.
class Follower : public QObject {
    Q_OBJECT
public:
    std::optional<bool> desktop;
    bool appearanceAnswered = false;

public slots:
    void settingChanged(const QString& space, const QString& key, const QDBusVariant& value)
    {
        const std::optional<bool> reduced = reducedFrom(space, key, value.variant());
        // Signals for unrelated settings end here and leave the cached answer as it was.
        if (!reduced)
            return;
        // The portal's own key outranks GNOME's once it has spoken.
        if (space == appearance)
            appearanceAnswered = true;
        else if (appearanceAnswered)
            return;
        desktop = reduced;
    }
};

Follower& follower()
{
    static Follower* instance = [] {
        auto* f = new Follower;
        // Checked before sessionBus() is touched; without a bus the answer stays absent for the
        // whole run.
        if (!SessionBus::available())
            return f;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            f->desktop = readOne(bus, appearance, u"reduced-motion"_s);
            f->appearanceAnswered = f->desktop.has_value();
            if (!f->desktop)
                f->desktop = readOne(bus, gnome, u"enable-animations"_s);
            // The slot is matched by its text at run time, so this signature must change together
            // with settingChanged().
            bus.connect(service, path, interface, u"SettingChanged"_s, f,
                        SLOT(settingChanged(QString, QString, QDBusVariant)));
        }
        return f;
    }();
    return *instance;
}

} // namespace

namespace ReduceMotion {

bool enabled()
{
    // Read on each call, ahead of the cache; values other than 1 and 0 fall through to the
    // desktop.
    const QByteArray forced = qgetenv("PELORIX_REDUCE_MOTION");
    if (forced == "1")
        return true;
    if (forced == "0")
        return false;
    return follower().desktop.value_or(false);
}

std::optional<bool> readDesktop(const QDBusConnection& bus)
{
    if (const auto reduced = readOne(bus, appearance, u"reduced-motion"_s))
        return reduced;
    return readOne(bus, gnome, u"enable-animations"_s);
}

} // namespace ReduceMotion

#include "ReduceMotion.moc"
