#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SerialQueue;

// Short-lived children of one serial queue (the Station's health probes, its reboot): each
// is terminated when it outlives its time, and its end comes back on the queue. Made, used
// and destroyed on the queue's thread; children still running when the runner goes are
// ended and reaped before it is gone (within about two seconds), their ends unreported.
class ChildRunner {
public:
    // How a child ended: its exit code, or the signal that ended it.
    struct Exit {
        int status = 0;
        bool signal = false;
        QByteArray output;
    };
    using Done = std::function<void(const Exit&)>;

    ChildRunner(SerialQueue& queue, QString program);
    ~ChildRunner();
    ChildRunner(const ChildRunner&) = delete;
    ChildRunner& operator=(const ChildRunner&) = delete;

    // Starts the program with these arguments and no input; its standard output is collected
    // when `output` is set and thrown away otherwise, like its standard error. A child still
    // running `killAfterMs` later gets SIGTERM (and SIGKILL 2 s after that). False when it
    // could not start; `done` then never runs.
    bool run(const QStringList& arguments, bool output, int killAfterMs, Done done);
    // Children started and not yet ended.
    qsizetype running() const;

    struct Children;

private:
    SerialQueue& queue;
    const QString program;
    std::shared_ptr<Children> children;
};
