/*
 * Runs ssh with the two argument lists StationMic builds for its control commands, against a Unix
 * socket that hangs up on each connection, and expects ssh to fail without reaching the speaker.
 * The socket is served by a thread of its own, which counts the connections it takes. The test
 * reads that count to know that ssh really tried the socket, and the speaker's lines to know that
 * nothing arrived there.
 */
#include "mic/StationMic.h"
#include "platform/ChildProcess.h"

#include "StationSpeaker.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A control socket whose connection is going away: it takes each connect and closes it before
// the hello.
class DyingControlSocket {
public:
    explicit DyingControlSocket(const QString& path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toUtf8();
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        // The thread starts only if all three calls succeed; the test checks this flag before
        // running ssh.
        listening = fd >= 0 &&
                    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::listen(fd, 8) == 0;
        if (listening)
            loop = std::jthread([this](std::stop_token stop) {
                pollfd p{fd, POLLIN, 0};
                // The 50 ms timeout lets the loop notice a stop request; a blocking accept would
                // hold up the destructor until someone connected.
                while (!stop.stop_requested())
                    if (::poll(&p, 1, 50) > 0)
                        if (const int c = ::accept(fd, nullptr, nullptr); c >= 0) {
                            ::close(c);
                            ++accepted;
                        }
            });
    }
    ~DyingControlSocket()
    {
        // Assigning an empty jthread requests the stop and joins. This must come before the close,
        // because the loop still polls `fd`.
        loop = {};
        if (fd >= 0)
            ::close(fd);
    }

    bool listening = false;
    std::atomic<int> accepted = 0;

private:
    int fd = -1;
    std::jthread loop;
};

} // namespace

// ssh answers a failed hello by logging in itself. For "-O" commands that would be a shell on
// the speaker with no command, and its status taken for the answer.
TEST(StationControl, ADyingControlConnectionIsNeverLoggedIntoInstead)
{
    StationSpeaker speaker;
    SKIP_WITHOUT(speaker);
    const QTemporaryDir dir;
    const QString socket = dir.filePath(u"ssh-station"_s);
    DyingControlSocket dying(socket);
    ASSERT_TRUE(dying.listening);
    const QString port = QString::number(speaker.sshd.port());

    struct Case {
        const char* name;
        QStringList arguments;
    };
    const QList<Case> cases = {
        {"test", StationMic::masterCheckArguments(socket, u"127.0.0.1"_s, port)},
        {"end", StationMic::masterExitArguments(socket, u"127.0.0.1"_s, port)},
    };
    for (const Case& c : cases) {
        // The count runs on across the cases, so each compares with its own start.
        const int before = dying.accepted;
        ChildProcess ssh(speaker.sshd.ssh(), c.arguments, ChildProcess::Channel::null,
                         ChildProcess::Channel::null, ChildProcess::Channel::null);
        ASSERT_TRUE(ssh.start()) << c.name;
        ASSERT_TRUE(ssh.waitForExit(10000)) << c.name;
        EXPECT_GT(dying.accepted, before) << c.name;
        EXPECT_FALSE(ssh.exitedBySignal()) << c.name;
        // 255 is the status ssh gives for its own errors; after a login it would pass on the
        // status of the remote shell.
        EXPECT_EQ(ssh.exitStatus(), 255) << c.name;
    }
    EXPECT_EQ(speaker.lines(u"unexpected"_s), QStringList());
    EXPECT_EQ(speaker.lines(u"commands"_s), QStringList());
}
