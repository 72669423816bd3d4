// Ends its application while a request is waiting for a peer that never answers, and asks once
// more after that; prints how each call ended ("cancelled" or the error's number).
#include "platform/Http.h"

#include <QCoreApplication>
#include <QNetworkRequest>
#include <QUrl>

#include <cstdio>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void say(const char* what, const Http::Outcome& outcome)
{
    if (!outcome.status && outcome.error == QNetworkReply::OperationCanceledError)
        std::printf("%s: cancelled\n", what);
    else
        std::printf("%s: %d\n", what, int(outcome.error));
}

} // namespace

int main(int argc, char** argv)
{
    Http::keepTlsLibraryUntilExit();
    // A port whose queue takes the connection and that never accepts it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (silent < 0 || ::bind(silent, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(silent, 4) != 0 ||
        ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 2;
    const QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(ntohs(address.sin_port))));

    std::optional<Http::Outcome> waiting;
    std::thread caller;
    {
        const QCoreApplication app(argc, argv);
        caller = std::thread([&] { waiting = Http::head(request); });
        // Under way once its connection is in the queue.
        pollfd p{silent, POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1)
            return 3;
    }
    caller.join();
    say("under way", *waiting);
    say("after", Http::head(request));
    ::close(silent);
    return 0;
}
