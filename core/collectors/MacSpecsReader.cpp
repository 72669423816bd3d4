#include "collectors/MacSpecsReader.h"

#include "platform/Specs.h"
#include "platform/SystemInfo.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace MacSpecsReader {

MacSpecs read()
{
    return read(u"/"_s);
}

MacSpecs read(const QString& root)
{
    // A machine that does not name itself or its processor gets no name rather than a Mac's;
    // its processor's architecture at least is true.
    return {.model = Specs::model(root).value_or(QString()),
            .chip = Specs::chip(root).value_or(QSysInfo::currentCpuArchitecture()),
            .cores = SystemInfo::processorCount(),
            .performanceCores = Specs::performanceCores(root),
            .efficiencyCores = Specs::efficiencyCores(root),
            .memory = SystemInfo::physicalMemory(),
            .storage = Volumes::totalCapacity(root).value_or(0),
            .os = Specs::os(root),
            .memoryKind = Specs::memoryKind(root),
            .storageKind = Specs::storageKind(root),
            .kernel = Specs::kernel(root)};
}

SyncItem iCloud(const QString& home)
{
    const bool present =
        QFileInfo::exists(QDir(home).filePath(u"Library/Mobile Documents/com~apple~CloudDocs"_s));
    SyncItem item;
    item.name = u"iCloud Drive"_s;
    item.kind = u"icloud"_s;
    // Nothing here reads its progress. Without its folder it is not a paused drive: iCloud
    // Drive has no client on this system, so it is absent, never a warning.
    item.state = SyncItem::State::unknown;
    item.detail = present ? u"подключён · ход выгрузки не читается"_s
                          : u"недоступен в "_s + Specs::kernelName();
    return item;
}

} // namespace MacSpecsReader
