/*
 * Looks up each symbol name in Icons::file and fails on one that gives an empty path, naming it in
 * the message.
 */
#include "tabs/RoutersModel.h"
#include "ui/Icons.h"

#include "config/EnumWords.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Every symbol the sites, mail, routers, disks, bots and agents pages draw has an icon.
TEST(TabIcons, EverySymbolOfTheSixPagesResolves)
{
    // Written by hand, not gathered from the pages: a symbol newly used there is checked only once
    // it is added here.
    QStringList used = {
        u"globe"_s, u"timer"_s, u"chart.line.uptrend.xyaxis"_s, u"lock"_s,
        u"list.bullet.rectangle"_s, u"envelope"_s, u"link"_s, u"tray.2"_s, u"house"_s,
        u"arrow.down"_s, u"arrow.up"_s, u"laptopcomputer.and.iphone"_s, u"wifi.router"_s,
        u"network"_s, u"internaldrive"_s, u"server.rack"_s, u"folder"_s, u"hammer"_s,
        u"shippingbox"_s, u"trash"_s, u"paperplane"_s, u"clock"_s, u"terminal"_s,
        u"person.3"_s, u"cup.and.saucer"_s, u"exclamationmark.triangle"_s,
        u"point.3.connected.trianglepath.dotted"_s, u"arrow.right"_s,
    };
    // Device icons come from the enum, so a new kind is covered without touching the list.
    for (NetDevice::Kind kind : allCases<NetDevice::Kind>())
        used.append(RoutersModel::kindIcon(kind));
    for (const QString& name : used)
        EXPECT_FALSE(Icons::file(name).isEmpty()) << name.toStdString();
}
