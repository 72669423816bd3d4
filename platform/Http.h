#pragma once

#include <QNetworkReply>
#include <optional>

class QNetworkRequest;

// Blocking HTTP/1.1 for worker threads. Each call opens one connection of its own, its host's
// addresses raced (ConnectionRace), sends its request once with "Connection: close" on it and
// waits for the answer, which one network thread shared by every call brings in; every
// connection is closed when the call returns, so a peer that takes a connection and never
// answers keeps nothing open. A request is never sent again: a connection lost before the
// answer is a failed call. Calls made once the application has begun to end are cancelled
// (OperationCanceledError), as are those still under way then.
namespace Http {

struct Outcome {
    // The HTTP status; 0 when the peer answered with something that is not HTTP; absent when
    // no answer arrived or the client refused the one that did (a redirect it does not follow,
    // a body above its bound or cut short).
    std::optional<qint64> status;
    // The error, by Qt's names; a time-out (the request's transfer time-out or `limitMs`) is
    // TimeoutError.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // The answer's body, where one was asked for and the call has no error.
    QByteArray body;
};

// First thing in main, before any thread starts: OpenSSL then frees nothing at exit (the system
// does). Its exit-time clean-up would race the last steps of a Qt thread that used it, which
// still run after QThread::wait() has returned, and crash the program as it ends.
void keepTlsLibraryUntilExit();

// Sends `request` (its address, raw headers, content type and transfer time-out) and waits for
// the answer's head, giving up after `limitMs` milliseconds (0: no limit). A HEAD follows up to
// 50 redirects to http or https addresses that are no less safe than the one it left; any other
// redirect is refused. A POST follows none: the message may already have been taken.
Outcome head(const QNetworkRequest& request, int limitMs = 0);
// With `answerLimit` above 0 the answer's body is read as well, and refused past that many
// bytes.
Outcome post(const QNetworkRequest& request, const QByteArray& body, int limitMs = 0,
             qsizetype answerLimit = 0);

} // namespace Http
