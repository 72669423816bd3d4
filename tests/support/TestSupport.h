#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// A temporary HOME for one test: set on construction, restored on destruction.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir.path(); }
    // Writes a file below the temporary home, creating its folders.
    QString write(const QString& relativePath, const QByteArray& content) const;

private:
    QTemporaryDir dir;
    QByteArray previous;
    bool hadPrevious = false;
};

// Sets the process time zone (a POSIX TZ rule, so no zone database is needed) for one test.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* rule);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool had = false;
    QByteArray previous;
};

// Makes a FIFO at `path` (its folder must exist); a reader that opens it blocking would wait
// for a writer for ever.
void makeFifo(const QString& path);

// Path of a file under tests/fixtures.
QString fixturePath(const QString& relativePath);

// Runs this thread's events until `done` holds or `ms` milliseconds pass; whether it holds.
bool spinUntil(const std::function<bool()>& done, int ms = 10000);

// The live processes (zombies left out) whose parent is `parent`, from the system's table.
QList<qint64> childProcesses(qint64 parent);

// Makes this process the subreaper of its descendants for one test, so that whatever a program
// under test leaves behind becomes a child of the test, to be counted; off again at the end,
// or a later test in the same process would count the orphans of others as its own children.
class ChildSubreaper {
public:
    ChildSubreaper();
    ~ChildSubreaper();
    ChildSubreaper(const ChildSubreaper&) = delete;
    ChildSubreaper& operator=(const ChildSubreaper&) = delete;

    bool on() const { return taken; }

private:
    bool taken = false;
};
