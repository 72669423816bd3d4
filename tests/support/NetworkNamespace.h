#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Runs the current test again in network and mount namespaces of its own, where it may reach
// addresses of every kind and no packet leaves. Inside: the loopback up with a second address,
// 127.0.0.2; and a veth pair, both ends inside, whose one end holds 2001:db8::1/64 and
// 192.0.2.1/24 and permanent neighbours with MACs nobody has: 2001:db8::2 to ::b and 192.0.2.2,
// the gateways of 2001:db8:1::/64 and 198.18.0.0/15, so that a SYN to any of them leaves and is
// never answered. Any other address of 192.0.2.0/24 is nobody's: its neighbour is solicited
// three times 100 ms apart, and a connection to it fails late, as unreachable, within a second
// (a connecting Qt socket some 600 ms after it began). Nothing listens on 127.0.0.0/8 but what
// the test starts there, so an address of it refuses at once. As root the namespaces are made
// directly; as anyone else inside a user namespace of their own, where they count as root.
namespace NetworkNamespace {

// Whether this run is the one inside.
bool inside();
// unshare(1)'s options for new network and mount namespaces, with a user namespace first when
// this process is not root.
QStringList unshareArguments();
// Runs the current test again inside, with `files` (hosts, host.conf, resolv.conf) bound over
// those of /etc; it fails, never skips, when the namespaces cannot be made.
void runCurrentTest(const QList<std::pair<QString, QByteArray>>& files);

} // namespace NetworkNamespace
