#include "platform/Specs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace Specs {

namespace {

using namespace Qt::StringLiterals;

QString under(const QString& root, const QString& path)
{
    return QDir::cleanPath(root + u'/' + path);
}

std::optional<QByteArray> readPath(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QByteArray> readFile(const QString& root, const QString& path)
{
    return readPath(under(root, path));
}

// What boards carry until their maker fills the field in.
bool placeholder(const QString& text)
{
    static const QStringList words{u"To Be Filled By O.E.M."_s,
                                   u"System Product Name"_s,
                                   u"System manufacturer"_s,
                                   u"Default string"_s,
                                   u"Not Specified"_s,
                                   u"Not Applicable"_s,
                                   u"None"_s,
                                   u"OEM"_s,
                                   u"O.E.M."_s,
                                   u"Unknown"_s};
    return text.isEmpty() || words.contains(text, Qt::CaseInsensitive);
}

std::optional<QString> firmwareText(const QString& root, QLatin1StringView name)
{
    const auto bytes = readFile(root, u"sys/class/dmi/id/"_s + name);
    if (!bytes)
        return std::nullopt;
    QString text = QString::fromUtf8(bytes->trimmed());
    if (placeholder(text))
        return std::nullopt;
    return text;
}

// The sysfs folder of the block device "/" is mounted from: by its device number, else by
// the name of the device the mount table gives (a btrfs volume has a number of its own).
std::optional<QString> rootDevice(const QString& root)
{
    const auto table = readFile(root, u"proc/self/mountinfo"_s);
    if (!table)
        return std::nullopt;
    QByteArray number, source;
    for (const QByteArray& line : table->split('\n')) {
        // 36 35 98:0 / / rw,noatime master:1 - ext4 /dev/sda2 rw,errors=continue
        const QList<QByteArray> f = line.split(' ');
        const qsizetype dash = f.indexOf("-");
        if (dash < 6 || dash + 2 >= f.size() || f[4] != "/")
            continue;
        // The last mount over "/" is the one in use.
        number = f[2];
        source = f[dash + 2];
    }
    if (number.isEmpty())
        return std::nullopt;
    if (const QFileInfo device(under(root, u"sys/dev/block/"_s + QLatin1StringView(number)));
        device.exists())
        return device.canonicalFilePath();
    if (!source.startsWith("/dev/"))
        return std::nullopt; // an overlay, a network share, a memory file system
    // /dev/mapper/… and /dev/disk/… are links to the node, which is named as in sysfs.
    const QFileInfo node(under(root, QString::fromUtf8(source)));
    const QString name =
        node.exists() ? QFileInfo(node.canonicalFilePath()).fileName() : node.fileName();
    if (const QFileInfo device(under(root, u"sys/class/block/"_s + name)); device.exists())
        return device.canonicalFilePath();
    return std::nullopt;
}

// Whether the disk behind a sysfs block device rotates: a partition answers for its disk, a
// mapped or RAID device for the devices it is made of (rotating when any of them is).
std::optional<bool> rotates(const QString& device, int depth = 0)
{
    if (device.isEmpty() || depth > 8)
        return std::nullopt;
    const QDir parts(device + u"/slaves"_s);
    const QStringList names = parts.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (!names.isEmpty()) {
        bool unknown = false;
        for (const QString& name : names) {
            const auto part =
                rotates(QFileInfo(parts.filePath(name)).canonicalFilePath(), depth + 1);
            if (part && *part)
                return true;
            unknown = unknown || !part;
        }
        return unknown ? std::nullopt : std::optional(false);
    }
    const QString disk =
        QFileInfo::exists(device + u"/partition"_s) ? QFileInfo(device).path() : device;
    const auto flag = readPath(disk + u"/queue/rotational"_s);
    if (!flag || (flag->trimmed() != "0" && flag->trimmed() != "1"))
        return std::nullopt;
    return flag->trimmed() == "1";
}

// "0-3,8,10-11" -> {0, 1, 2, 3, 8, 10, 11}; nothing when it does not read.
std::optional<QList<int>> cpuList(const QByteArray& text)
{
    QList<int> out;
    for (const QByteArray& part : text.trimmed().split(',')) {
        const QList<QByteArray> ends = part.split('-');
        bool okA = false, okB = true;
        const int a = ends.value(0).toInt(&okA);
        const int b = ends.size() == 2 ? ends[1].toInt(&okB) : a;
        if (!okA || !okB || ends.size() > 2 || b < a || b - a > 65536)
            return std::nullopt;
        for (int i = a; i <= b; ++i)
            out.append(i);
    }
    return out;
}

// Physical cores among the logical processors that a hybrid processor lists for one kind:
// threads of one core share its package and core id.
std::optional<int> coresOfKind(const QString& root, const char* kind)
{
    const auto list = readFile(root, u"sys/devices/%1/cpus"_s.arg(QLatin1StringView(kind)));
    if (!list)
        return std::nullopt;
    const auto cpus = cpuList(*list);
    if (!cpus || cpus->isEmpty())
        return std::nullopt;
    QSet<QByteArray> cores;
    for (int cpu : *cpus) {
        const QString topology = u"sys/devices/system/cpu/cpu%1/topology/"_s.arg(cpu);
        const auto package = readFile(root, topology + u"physical_package_id"_s);
        const auto core = readFile(root, topology + u"core_id"_s);
        if (!package || !core)
            return int(cpus->size()); // no topology: count what is listed
        cores.insert(package->trimmed() + ':' + core->trimmed());
    }
    return int(cores.size());
}

// A value of os-release: KEY=value, KEY="value" or KEY='value'.
std::optional<QString> osReleaseValue(const QByteArray& text, const QByteArray& key)
{
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith(key + '='))
            continue;
        QByteArray value = line.mid(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        QByteArray plain;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            plain += value[i];
        }
        return QString::fromUtf8(plain);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> model(const QString& root)
{
    if (const auto product = firmwareText(root, "product_name"_L1)) {
        // "Dell Inc." adds "Dell"; a name that carries its maker already stays as it is.
        const auto vendor = firmwareText(root, "sys_vendor"_L1);
        const QString maker = vendor ? vendor->section(u' ', 0, 0) : QString();
        if (maker.isEmpty() || product->contains(maker, Qt::CaseInsensitive))
            return product;
        return maker + u' ' + *product;
    }
    // Boards described by a device tree name themselves there, the text ending in a NUL.
    if (auto board = readFile(root, u"sys/firmware/devicetree/base/model"_s)) {
        if (const qsizetype nul = board->indexOf('\0'); nul >= 0)
            board->truncate(nul);
        if (QString text = QString::fromUtf8(board->trimmed()); !text.isEmpty())
            return text;
    }
    return std::nullopt;
}

std::optional<QString> chip(const QString& root)
{
    const auto info = readFile(root, u"proc/cpuinfo"_s);
    if (!info)
        return std::nullopt;
    for (const QByteArray& line : info->split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed() == "model name")
            return QString::fromUtf8(line.mid(colon + 1).trimmed());
    }
    return std::nullopt;
}

std::optional<int> performanceCores(const QString& root)
{
    return coresOfKind(root, "cpu_core");
}

std::optional<int> efficiencyCores(const QString& root)
{
    return coresOfKind(root, "cpu_atom");
}

QString os(const QString& root)
{
    // os-release(5): /etc/os-release, else /usr/lib/os-release; NAME defaults to "Linux".
    auto text = readFile(root, u"etc/os-release"_s);
    if (!text)
        text = readFile(root, u"usr/lib/os-release"_s);
    const QByteArray content = text.value_or(QByteArray());
    const QString name = osReleaseValue(content, "NAME").value_or(u"Linux"_s);
    const auto version = osReleaseValue(content, "VERSION_ID");
    return version && !version->isEmpty() ? name + u' ' + *version : name;
}

QString kernelName(const QString& root)
{
    const auto type = readFile(root, u"proc/sys/kernel/ostype"_s);
    QString name = type ? QString::fromUtf8(type->trimmed()) : QString();
    return name.isEmpty() ? u"Linux"_s : name;
}

std::optional<QString> kernel(const QString& root)
{
    // "6.1.0-18-amd64" gives 6.1.
    const auto release = readFile(root, u"proc/sys/kernel/osrelease"_s);
    if (!release)
        return std::nullopt;
    static const QRegularExpression version(u"^(\\d+)\\.(\\d+)"_s);
    const QRegularExpressionMatch m = version.match(QString::fromUtf8(release->trimmed()));
    if (!m.hasMatch())
        return std::nullopt;
    return kernelName(root) + u' ' + m.captured(1) + u'.' + m.captured(2);
}

std::optional<QString> storageKind(const QString& root)
{
    const auto device = rootDevice(root);
    const auto spinning = device ? rotates(*device) : std::nullopt;
    if (!spinning)
        return std::nullopt;
    return *spinning ? u"HDD"_s : u"SSD"_s;
}

std::optional<QString> memoryKind(const QString& root)
{
    // EDAC names each module's type: "Unbuffered-DDR4", "Registered-DDR5",
    // "Low-Power-DDR4-RAM"; an empty slot reads "Empty".
    static const QRegularExpression generation(u"(?:^|-)((?:LP)?DDR\\d*)(?:-|$)"_s);
    const QDir controllers(under(root, u"sys/devices/system/edac/mc"_s));
    const auto folders = QDir::Dirs | QDir::NoDotAndDotDot;
    for (const QString& mc : controllers.entryList({u"mc*"_s}, folders, QDir::Name)) {
        const QDir modules(controllers.filePath(mc));
        for (const QString& dimm : modules.entryList({u"dimm*"_s}, folders, QDir::Name)) {
            const auto type = readPath(modules.filePath(dimm) + u"/dimm_mem_type"_s);
            if (!type)
                continue;
            const QString text = QString::fromUtf8(type->trimmed());
            if (const QRegularExpressionMatch m = generation.match(text); m.hasMatch())
                return (text.startsWith(u"Low-Power-"_s) ? u"LP"_s : QString()) + m.captured(1);
        }
    }
    return std::nullopt;
}

} // namespace Specs
