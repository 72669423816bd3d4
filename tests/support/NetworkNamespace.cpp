/*
 * Starts the test program a second time under unshare, filtered to the test now running, and turns
 * the child's output and exit code into this test's result. An environment variable marks the
 * child, and inside() looks for it. A test therefore asks inside() first and calls
 * runCurrentTest() only when that is false; otherwise each child would start another.
 */
#include "support/NetworkNamespace.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* insideVariable = "PELORIX_RACE_NAMESPACE";

// Run by unshare inside the new namespaces: $1 is the folder of the files that replace those of
// /etc, $2 the test program, $3 its filter.
const char* const setup = R"(set -e
PATH=/usr/sbin:/sbin:$PATH
ip link set lo up
ip addr add 127.0.0.2/8 dev lo
ip link add race0 type veth peer name race1
ip link set race0 up
ip link set race1 up
ip addr add 2001:db8::1/64 dev race0 nodad
ip addr add 192.0.2.1/24 dev race0
for i in 2 3 4 5 6 7 8 9 a b; do
  ip -6 neigh add 2001:db8::$i lladdr 02:00:00:00:00:0$i dev race0 nud permanent
done
ip neigh add 192.0.2.2 lladdr 02:00:00:00:01:02 dev race0 nud permanent
ip -6 route add 2001:db8:1::/64 via 2001:db8::2 dev race0
ip route add 198.18.0.0/15 via 192.0.2.2 dev race0
echo 3 > /proc/sys/net/ipv4/neigh/race0/mcast_solicit
echo 100 > /proc/sys/net/ipv4/neigh/race0/retrans_time_ms
for file in hosts host.conf resolv.conf; do
  if [ -f "$1/$file" ]; then mount --bind "$1/$file" "/etc/$file"; fi
done
echo "namespace ready"
exec "$2" "--gtest_filter=$3"
)";

} // namespace

namespace NetworkNamespace {

bool inside()
{
    // Only presence counts, not the value.
    return qEnvironmentVariableIsSet(insideVariable);
}

QStringList unshareArguments()
{
    if (::geteuid() == 0)
        return {u"-n"_s, u"-m"_s};
    // A user namespace first, in which this user is root: it owns the other two.
    return {u"-r"_s, u"-n"_s, u"-m"_s};
}

void runCurrentTest(const QList<std::pair<QString, QByteArray>>& files)
{
    // Declared before `child`, so on an early return the process is ended before its folder is
    // removed.
    QTemporaryDir dir;
    for (const auto& [name, content] : files) {
        QFile file(dir.filePath(name));
        // A failed ASSERT leaves only this function, so the caller carries on after it. Each file
        // is closed at the end of its turn, which flushes it before the child starts.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(insideVariable), u"1"_s);
    child.setProcessEnvironment(env);
    // Errors from the setup commands land in the same text as the test's output, and so in the
    // failure messages below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // The "sh" after the script becomes $0, which puts the folder in $1, the program in $2 and the
    // filter, suite.name, in $3.
    child.start(u"/usr/bin/unshare"_s,
                unshareArguments() +
                    QStringList{u"/bin/sh"_s, u"-c"_s, QString::fromLatin1(setup), u"sh"_s,
                                dir.path(), QCoreApplication::applicationFilePath(),
                                QString::fromLatin1(test->test_suite_name()) + u'.' +
                                    QString::fromLatin1(test->name())});
    ASSERT_TRUE(child.waitForStarted()) << "no /usr/bin/unshare: the namespaces cannot be made";
    ASSERT_TRUE(child.waitForFinished(240000)) << "the run inside did not end";
    const std::string output = child.readAll().toStdString();
    // Under set -e the script prints this line only once the setup commands have succeeded, so its
    // absence means the setup failed, not the test.
    ASSERT_NE(output.find("namespace ready"), std::string::npos)
        << "the namespaces could not be made (this needs unshare and ip, and as a normal user "
           "a kernel that lets one make a user namespace): "
        << output;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    // A test that skips inside (it needs what a user namespace cannot give) skips here too.
    if (output.find("[  SKIPPED ] 1 test") != std::string::npos)
        GTEST_SKIP() << output;
    // Exit code 0 alone is not enough, since a filter that matches nothing can also end with 0;
    // the count of 1 shows that the test ran.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

} // namespace NetworkNamespace
