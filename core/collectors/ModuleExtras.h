#pragma once

#include "collectors/MacSpecs.h"
#include "config/APIQuota.h"
#include "config/AgentInfo.h"
#include "config/HomeNetwork.h"
#include "config/HostingAccount.h"
#include "config/LogLine.h"
#include "config/MailSession.h"
#include "config/Mailbox.h"
#include "config/ScriptJob.h"
#include "config/StorageFolder.h"
#include "config/SyncItem.h"
#include "config/VPNNodeExtra.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What the feed files and the Mac's fixed specifications add to the tabs. The default value
// is empty; the Store republishes it only when a read brings something different.
struct ModuleExtras {
    std::optional<MacSpecs> specs;
    QList<SyncItem> sync;
    QHash<QString, VPNNodeExtra> vpnNodes; // by host
    QList<HostingAccount> hostings;
    std::optional<HomeNetwork> network;
    QList<StorageFolder> folders;           // largest first
    QHash<QString, QList<LogLine>> botLogs; // by bot
    QList<ScriptJob> scripts;
    QList<Mailbox> mailboxes;
    QList<MailSession> mailSessions;
    QList<APIQuota> quotas;
    QList<AgentInfo> agents;

    bool operator==(const ModuleExtras&) const = default;
};
