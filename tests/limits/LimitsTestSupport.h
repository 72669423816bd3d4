/*
 * Sets up log files on disk for the limits tests and reads them back; a failed ASSERT in the
 * writing helpers returns from the helper only, so the calling test runs on.
 */
#pragma once

#include "support/TestSupport.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

// Writes (or replaces) a file, creating its folders.
inline void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(content), content.size());
}

// Creates the file if it is missing but, unlike writeFile, not its folders.
inline void appendFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append)) << path.toStdString();
    ASSERT_EQ(f.write(content), content.size());
}

inline void setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    // ReadWrite keeps the content, where WriteOnly alone would truncate it; setFileTime needs the
    // file open.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that can't be opened reads the same as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
