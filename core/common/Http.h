#pragma once

#include <QNetworkReply>
#include <optional>

class QNetworkRequest;

// Blocking HTTP/1.1 for worker threads. Each call opens one connection of its own, sends its
// request once with "Connection: close" and waits for the answer, which one network thread
// shared by every call brings in; the connection is closed when the call returns, so a peer
// that takes a connection and never answers keeps nothing open. A request is never sent again:
// a connection lost before the answer is a failed call. Calls made once the application has
// begun to end are cancelled (OperationCanceledError), as are those still under way then.
namespace Http {

struct Outcome {
    // The HTTP status; 0 when the peer answered with something that is not HTTP; absent when
    // no answer arrived.
    std::optional<qint64> status;
    // The error, by Qt's names; a time-out (the request's transfer time-out or `limitMs`) is
    // TimeoutError.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// First thing in main, before any thread starts: OpenSSL then frees nothing at exit (the system
// does). Its exit-time clean-up would race the last steps of a Qt thread that used it, which
// still run after QThread::wait() has returned, and crash the program as it ends.
void keepTlsLibraryUntilExit();

// Sends `request` (its address, raw headers, content type and transfer time-out) and waits for
// the answer, giving up after `limitMs` milliseconds (0: no limit). A HEAD follows redirects
// that are no less safe than the address it left, as Qt's own client does by default.
Outcome head(const QNetworkRequest& request, int limitMs = 0);
Outcome post(const QNetworkRequest& request, const QByteArray& body, int limitMs = 0);

} // namespace Http
