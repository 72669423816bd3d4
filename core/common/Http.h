#pragma once

#include <QNetworkReply>
#include <optional>

class QNetworkAccessManager;

// Blocking HTTP for worker threads: each thread keeps its own client, and a call waits for its
// reply in a short local event loop.
namespace Http {

// The calling thread's client, made on first use and deleted when the thread ends.
QNetworkAccessManager& client();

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

// Waits until `reply` has finished, aborting it after `limitMs` milliseconds (0: no limit),
// and deletes it.
Outcome wait(QNetworkReply* reply, int limitMs = 0);

} // namespace Http
