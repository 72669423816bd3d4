#pragma once

#include <QNetworkReply>
#include <optional>

class QNetworkRequest;

// Blocking HTTP for worker threads. Each call makes a client of its own and waits for its reply
// in a short local event loop; the client ends with the call, and with it every connection it
// opened, so a peer that takes a connection and never answers keeps nothing open.
namespace Http {

struct Outcome {
    // The HTTP status; 0 when the peer took the request but answered with something that is
    // not HTTP; absent when no answer arrived.
    std::optional<qint64> status;
    // Qt's error; a time-out (the request's transfer time-out or `limitMs`) is TimeoutError.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// First thing in main, before any thread starts: OpenSSL then frees nothing at exit (the system
// does). Its exit-time clean-up would race the last steps of a Qt thread that used it, which
// still run after QThread::wait() has returned, and crash the program as it ends.
void keepTlsLibraryUntilExit();

// Sends `request` and waits until its reply has finished, aborting it after `limitMs`
// milliseconds (0: no limit).
Outcome head(const QNetworkRequest& request, int limitMs = 0);
Outcome post(const QNetworkRequest& request, const QByteArray& body, int limitMs = 0);

} // namespace Http
