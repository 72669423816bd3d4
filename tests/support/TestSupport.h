#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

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

// Path of a file under tests/fixtures.
QString fixturePath(const QString& relativePath);
