#include "Nodes.h"

#include "common/Text.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

Level NodeState::level() const
{
    if (!missing.isEmpty())
        return Level::bad;
    if (diskPercent > 85 || memPercent > 90)
        return Level::warn;
    return Level::ok;
}

namespace Nodes {

std::optional<NodeState> parse(const QString& output, const QString& host,
                               const std::optional<QStringList>& expected)
{
    const auto lines = Text::lines(output);
    if (lines.size() < 4)
        return std::nullopt;
    const auto cpus = Text::toDouble(lines[0]), load = Text::toDouble(lines[1]);
    if (!cpus || !load)
        return std::nullopt;

    // free -b: "Mem: total used free shared buff/cache available".
    const auto memory = Text::words(lines[2]);
    if (memory.size() < 7)
        return std::nullopt;
    const auto total = Text::toDouble(memory[1]), available = Text::toDouble(memory[6]);
    if (!total || !available || !(*total > 0))
        return std::nullopt;

    // df -B1 /: "device size used available use% mount".
    const auto disk = Text::words(lines[3]);
    if (disk.size() < 4)
        return std::nullopt;
    const auto size = Text::toDouble(disk[1]), used = Text::toDouble(disk[2]),
               free = Text::toDouble(disk[3]);
    if (!size || !used || !free || !(*size > 0) || !(*used + *free > 0))
        return std::nullopt;

    QSet<QString> active;
    for (qsizetype i = 4; i < lines.size(); ++i) {
        const auto w = Text::words(lines[i]);
        if (w.size() == 3 && w[0] == u"svc" && w[2] == u"active")
            active.insert(w[1].toString());
    }

    NodeState node;
    node.host = host;
    node.cpuPercent = std::min(100.0, *load / std::max(*cpus, 1.0) * 100.0);
    node.memPercent = (*total - *available) / *total * 100.0;
    // As df gives it: the blocks reserved for root are not the user's, so a disk whose
    // available space is gone is full, whatever its size says.
    node.diskPercent = *used / (*used + *free) * 100.0;
    for (const QString& service : expected.value_or(QStringList()))
        if (!active.contains(service))
            node.missing.append(service);
    return node;
}

} // namespace Nodes
