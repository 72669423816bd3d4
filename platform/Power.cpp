#include "platform/Power.h"

#include <QDir>
#include <QFile>

namespace Power {

namespace {

QByteArray value(const QDir& supply, const char* name)
{
    QFile file(supply.filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

} // namespace

std::optional<Sources> read(const QString& sysRoot)
{
    const QDir folder(sysRoot + QStringLiteral("/class/power_supply"));
    const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    Sources s;
    bool any = false, battery = false;
    for (const QString& name : names) {
        const QDir supply(folder.filePath(name));
        // The battery of a mouse or a headset powers that device, not this computer.
        if (value(supply, "scope") == "Device")
            continue;
        any = true;
        const QByteArray type = value(supply, "type");
        // A USB supply (a desktop's USB-C adapter) powers the computer as mains would; older
        // kernels name its kinds "USB_C", "USB_PD" and the like.
        const bool external = type == "Mains" || type == "USB" || type.startsWith("USB_");
        if (external && value(supply, "online") == "1")
            s.onMains = true;
        if (type == "Battery" && !battery) {
            battery = true;
            bool ok = false;
            const int capacity = value(supply, "capacity").toInt(&ok);
            if (ok)
                s.percent = capacity;
            s.charging = value(supply, "status") == "Charging";
        }
    }
    if (!any)
        return std::nullopt;
    return s;
}

} // namespace Power
