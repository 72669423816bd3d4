/*
 * Holds the key copied last and clears it through a replaceable timer, with changed() sent both
 * times.
 */
#include "ui/CopyFeedback.h"

#include <QTimer>

CopyFeedback::CopyFeedback(QObject* parent)
    : CopyFeedback([](int ms, QObject* receiver, std::function<void()> done) {
          QTimer::singleShot(ms, receiver, std::move(done));
      }, parent)
{
}

CopyFeedback::CopyFeedback(Timer t, QObject* parent) : QObject(parent), timer(std::move(t)) {}

void CopyFeedback::copy(const QString& k)
{
    key = k;
    emit changed();
    // `k` is captured by value, as `key` may differ when the timer fires.
    timer(durationMs, this, [this, k] {
        if (key && *key == k) {
            key.reset();
            emit changed();
        }
    });
}
