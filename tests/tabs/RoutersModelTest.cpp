/*
 * Checks how the router data turns into the texts, levels and row order of the routers page,
 * without building a widget. Small builders make devices and routers that differ only in what a
 * case is about, and the tests hand them to the home, fleet and devices models. Much of it is
 * about absence: a missing feed, an empty list and a missing figure each have their own wording.
 */
#include "tabs/RoutersModel.h"

#include "collectors/Print.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A fixed moment, so that the ages worked out from it come out the same on every run.
const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0));

// Tests that need an address, a rate or a last-seen time set it on the result.
NetDevice device(const QString& name, bool online, std::optional<qint64> signal = std::nullopt)
{
    return {name, NetDevice::Kind::phone, std::nullopt, u"Wi-Fi"_s, online, signal, std::nullopt,
            std::nullopt};
}

QStringList names(const QList<NetDevice>& devices)
{
    QStringList out;
    for (const NetDevice& d : devices)
        out.append(d.name);
    return out;
}

// The id is the same for each router made here, so a test that lists two of them gives the second
// an id of its own.
RouterState router(bool online, bool waiting, bool portable)
{
    RouterState r;
    r.id = u"r"_s;
    r.title = u"Роутер"_s;
    r.online = online;
    r.waiting = waiting;
    r.portable = portable;
    return r;
}

} // namespace

TEST(RoutersModel, HomeNetwork)
{
    // One device of two is online, which gives "1/2". The 940.7 is cut to 940, where rounding
    // would say 941, and the figure left out shows as a dash.
    HomeNetwork network{u"Домашний"_s, u"4.3"_s, u"оптика"_s, 940.7, std::nullopt, false,
                        {device(u"a"_s, true), device(u"b"_s, false)}};
    const auto model = RoutersModel::home(network);
    EXPECT_FALSE(model.notice);
    EXPECT_EQ(model.trailing, u"прошивка 4.3"_s);
    EXPECT_EQ(model.pill, u"нет интернета"_s);
    EXPECT_EQ(model.pillLevel, Level::bad);
    EXPECT_EQ(model.tiles[0].value, u"940"_s);
    EXPECT_EQ(model.tiles[1].value, u"—"_s);
    EXPECT_EQ(model.tiles[2].value, u"1/2"_s);

    const auto missing = RoutersModel::home(std::nullopt);
    EXPECT_EQ(missing.trailing, QString());
    EXPECT_EQ(missing.notice, (FeedNotice{u"домашний роутер"_s, u"network"_s}));

    // None of these has a sensible whole number to show, so they get the dash of a missing speed.
    // A slightly negative speed is still a number and is cut towards zero.
    for (double odd : {std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_EQ(RoutersModel::speedText(odd), u"—"_s);
    EXPECT_EQ(RoutersModel::speedText(-0.5), u"0"_s);
}

TEST(RoutersModel, RouterLevelsAndSubtitles)
{
    // Online wins over waiting, and waiting wins over portable. Being offline is fine only for a
    // portable router that is not waiting; a fixed one is bad.
    const struct {
        bool online, waiting, portable;
        Level level;
    } levels[] = {{true, false, false, Level::ok},  {false, false, true, Level::ok},
                  {false, false, false, Level::bad}, {false, true, true, Level::warn},
                  {false, true, false, Level::warn}, {true, true, false, Level::ok}};
    for (const auto& c : levels) {
        VPSInfo vps;
        vps.routers = {router(c.online, c.waiting, c.portable)};
        EXPECT_EQ(RoutersModel::fleet(vps, std::nullopt).rows[0].second.level, c.level)
            << c.online << c.waiting << c.portable;
    }

    RouterState nl = router(true, false, false);
    // Only the part in brackets reaches the subtitle. The parts keep the order VPN, agent, ping,
    // and an absent one takes its separator with it.
    nl.vpn = u"Сервер (NL-1)"_s;
    nl.ping = 41;
    EXPECT_EQ(RoutersModel::routerSubtitle(nl), u"VPN NL-1 · 41 мс"_s);
    nl.agent = u"2.7"_s;
    EXPECT_EQ(RoutersModel::routerSubtitle(nl), u"VPN NL-1 · агент 2.7 · 41 мс"_s);
    EXPECT_EQ(RoutersModel::routerSubtitle(router(true, false, false)), QString());

    VPSInfo vps;
    vps.routers = {router(true, false, false), router(false, false, false)};
    vps.routers[1].id = u"r2"_s;
    const auto fleet = RoutersModel::fleet(vps, std::nullopt);
    EXPECT_EQ(fleet.trailing, u"1 из 2 в сети"_s);
    // The optional holds an empty string here, so comparing with QString() would fail if the
    // subtitle were unset.
    EXPECT_EQ(fleet.rows[0].second.subtitle, QString()); // present, empty
    EXPECT_EQ(fleet.rows[1].second.value, u"нет связи"_s);

    // Waiting for the snapshot until the read fails, then saying why; a snapshot kept from an
    // earlier read is shown as it is.
    const std::optional<QString> timeout = u"SSH не ответил"_s;
    EXPECT_EQ(RoutersModel::fleet(std::nullopt, std::nullopt).empty, u"Жду снимок сервера…"_s);
    EXPECT_EQ(RoutersModel::fleet(std::nullopt, timeout).empty,
              u"Сервер не сообщил о роутерах · SSH: SSH не ответил"_s);
    EXPECT_EQ(RoutersModel::fleet(vps, timeout).rows.size(), 2);
    // A snapshot without routers is an answer, so the card says there are none, even when a later
    // read failed. The trailing count is left empty instead of reading "0 из 0".
    const auto empty = RoutersModel::fleet(VPSInfo{}, std::nullopt);
    EXPECT_EQ(empty.empty, u"Роутеров нет"_s);
    EXPECT_EQ(RoutersModel::fleet(VPSInfo{}, timeout).empty, u"Роутеров нет"_s);
    EXPECT_EQ(empty.trailing, QString());
}

TEST(RoutersModel, DeviceOrder)
{
    // Online devices come first, then names decide within each group. The input has "a" before
    // "A", so the expected order shows that capitals sort ahead.
    EXPECT_EQ(names(RoutersModel::displayOrder({device(u"B"_s, false), device(u"a"_s, true),
                                                device(u"A"_s, true), device(u"C"_s, false)})),
              (QStringList{u"A"_s, u"a"_s, u"B"_s, u"C"_s}));
    // Latin before Cyrillic; U+FF21 before U+1D400 by scalar, though not by UTF-16 unit.
    const QString fullwidthA = QString(QChar(0xFF21));
    // In UTF-16 this letter is a surrogate pair starting with 0xD835, which is below 0xFF21.
    // Comparing units would therefore put it before the fullwidth letter.
    const QString boldA = QString::fromUcs4(U"\U0001D400");
    EXPECT_EQ(names(RoutersModel::displayOrder(
                  {device(boldA, true), device(u"Я"_s, true), device(fullwidthA, true),
                   device(u"z"_s, true)})),
              (QStringList{u"z"_s, u"Я"_s, fullwidthA, boldA}));
    // Composed and decomposed forms compare equal, so the feed's order stays.
    QList<NetDevice> same = {device(u"e\u0301"_s, true, -40), device(u"é"_s, true, -50)};
    // The two names look alike, so the signals serve as marks that tell which device landed where.
    const auto ordered = RoutersModel::displayOrder(same);
    EXPECT_EQ(ordered[0].signal, -40);
    EXPECT_EQ(ordered[1].signal, -50);
}

TEST(RoutersModel, DeviceRows)
{
    // It carries a signal although it is offline, to show that the row leaves it out. The 18,000
    // seconds are the five hours expected in its last column.
    NetDevice offline = device(u"Приставка"_s, false, -50);
    offline.lastSeen = now.addSecs(-18'000);
    NetDevice cable = device(u"ТВ"_s, true);
    cable.address = u".40"_s;
    cable.rateMbps = 1000;
    HomeNetwork network{u"r"_s, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true,
                        {device(u"a"_s, true, -70), device(u"b"_s, true, -71), cable, offline,
                         device(u"Лампа"_s, false)}};
    // Rows come in display order, not feed order: a, b and the cabled device, then the two offline
    // ones by name. The lamp is therefore row 3 and the set-top box row 4, though the feed lists
    // them the other way round.
    const auto model = RoutersModel::devices(network, now);
    EXPECT_EQ(model.trailing, u"5"_s);
    ASSERT_EQ(model.rows.size(), 5);
    EXPECT_EQ(model.rows[0].signal, u"-70 дБм"_s);
    // The tone changes between -70 and -71: the first is still ordinary, the second already warns.
    EXPECT_EQ(model.rows[0].signalTone, ColorRole::secondary);
    EXPECT_EQ(model.rows[1].signalTone, ColorRole::warn);
    // Online without a signal gives a muted dash, while an offline device gets an empty text.
    EXPECT_EQ(model.rows[2].signal, u"—"_s);
    EXPECT_EQ(model.rows[2].signalTone, ColorRole::muted);
    EXPECT_EQ(model.rows[2].rate, u"1000 Мбит/с"_s);
    EXPECT_EQ(model.rows[2].detail, u"Wi-Fi · .40"_s);
    EXPECT_EQ(model.rows[0].rate, u"—"_s);
    EXPECT_EQ(model.rows[3].name, u"Лампа"_s);
    // With no last-seen time there is no age to tell, so the row only says that the device is
    // offline.
    EXPECT_EQ(model.rows[3].seen, u"не в сети"_s);
    EXPECT_EQ(model.rows[4].seen, u"был 5 ч назад"_s);
    EXPECT_EQ(model.rows[4].signal, QString()); // offline: no signal or rate
    EXPECT_EQ(model.rows[4].icon, u"iphone"_s);

    // An empty device list is treated as a feed that gave nothing and brings up the notice. The
    // home card still has its network, so it goes on counting and shows "0/0".
    network.devices.clear();
    EXPECT_EQ(RoutersModel::devices(network, now).notice,
              (FeedNotice{u"список устройств"_s, u"network"_s}));
    EXPECT_EQ(RoutersModel::home(network).tiles[2].value, u"0/0"_s);
    EXPECT_TRUE(RoutersModel::devices(std::nullopt, now).notice);
}
