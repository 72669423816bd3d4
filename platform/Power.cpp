#include "platform/Power.h"

#include "platform/Unreadable.h"

#include <QFile>
#include <QStringList>

#include <array>
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Power {

namespace {

// One attribute of a supply, trimmed; empty when the supply has none or the driver gives none
// now. The error when it cannot be read for want of descriptors or memory.
std::expected<QByteArray, int> value(int folder, const QString& supply, const char* name)
{
    const QByteArray path = QFile::encodeName(supply) + '/' + name;
    const int fd = ::openat(folder, path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (Unreadable::isShortage(errno))
            return std::unexpected(errno);
        return QByteArray();
    }
    std::array<char, 256> buf;
    ssize_t got;
    do
        got = ::read(fd, buf.data(), buf.size());
    while (got < 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    if (got < 0)
        return Unreadable::isShortage(error)
                   ? std::expected<QByteArray, int>(std::unexpected(error))
                   : QByteArray();
    return QByteArray(buf.data(), qsizetype(got)).trimmed();
}

} // namespace

std::expected<std::optional<Sources>, QString> read(const QString& sysRoot)
{
    const QString path = sysRoot + QStringLiteral("/class/power_supply");
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(
        ::opendir(QFile::encodeName(path).constData()), ::closedir);
    if (!listing) {
        // No class of supplies at all: a machine without any.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        return std::unexpected(Unreadable::why(path, errno));
    }
    const int folder = ::dirfd(listing.get());
    QStringList names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (!entry) {
            if (errno != 0)
                return std::unexpected(Unreadable::why(path, errno));
            break;
        }
        const QString name = QFile::decodeName(entry->d_name);
        struct stat st {};
        // Each supply is a link to its device's folder.
        if (name == u"." || name == u".." || ::fstatat(folder, entry->d_name, &st, 0) != 0 ||
            !S_ISDIR(st.st_mode))
            continue;
        names.append(name);
    }
    names.sort();

    Sources s;
    bool any = false, battery = false;
    int shortage = 0;
    const auto get = [&](const QString& supply, const char* name) {
        auto v = value(folder, supply, name);
        if (!v) {
            shortage = v.error();
            return QByteArray();
        }
        return *v;
    };
    for (const QString& name : std::as_const(names)) {
        // The battery of a mouse or a headset powers that device, not this computer.
        if (get(name, "scope") == "Device")
            continue;
        any = true;
        const QByteArray type = get(name, "type");
        // A USB supply (a desktop's USB-C adapter) powers the computer as mains would; older
        // kernels name its kinds "USB_C", "USB_PD" and the like.
        const bool external = type == "Mains" || type == "USB" || type.startsWith("USB_");
        if (external && get(name, "online") == "1")
            s.onMains = true;
        if (type == "Battery" && !battery) {
            battery = true;
            bool ok = false;
            const int capacity = get(name, "capacity").toInt(&ok);
            if (ok)
                s.percent = capacity;
            s.charging = get(name, "status") == "Charging";
        }
    }
    if (shortage != 0)
        return std::unexpected(Unreadable::why(path, shortage));
    if (!any)
        return std::nullopt;
    return s;
}

} // namespace Power
