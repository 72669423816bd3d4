#pragma once

#include <QByteArray>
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
