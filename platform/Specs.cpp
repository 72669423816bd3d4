#include "platform/Specs.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace Specs {

namespace {

using namespace Qt::StringLiterals;

std::optional<QByteArray> readFile(const QString& root, const QString& path)
{
    QFile file(QDir::cleanPath(root + u'/' + path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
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
    const auto name = readFile(root, u"sys/devices/virtual/dmi/id/product_name"_s);
    if (!name)
        return std::nullopt;
    return QString::fromUtf8(name->trimmed());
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

} // namespace Specs
