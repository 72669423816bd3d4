#include "PelorixApp.h"

#include "CommandLine.h"

#include "collectors/MacCollector.h"
#include "collectors/MacReport.h"
#include "config/StorageGuard.h"
#include "limits/LimitsReport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace PelorixApp {

namespace {

QStringList argumentList(int argc, char** argv)
{
    QStringList out;
    for (int i = 0; i < argc; ++i)
        out << QString::fromLocal8Bit(argv[i]);
    return out;
}

void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void printUsage()
{
    printLine(u"Использование: pelorix [--json | --limits | --mic | --snapshot ФАЙЛ [Ш В] "
              "[--tab ВКЛАДКА] | --snapshot-panel ФАЙЛ | --snapshot-issues ФАЙЛ | "
              "--snapshot-tabs ПАПКА [Ш В]] [--demo] [graphite | classic]"_s);
}

} // namespace

void printMacReport()
{
    for (const QString& line : MacReport::lines(MacCollector::snapshot(14)))
        printLine(line);
    std::fflush(stdout);
}

void printLimitsReport()
{
    QElapsedTimer timer;
    timer.start();
    const QList<AILimit> limits = LimitsReport::readAll();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& line : LimitsReport::lines(limits, now, double(timer.nsecsElapsed()) / 1e9))
        printLine(line);
    std::fflush(stdout);
}

int main(int argc, char** argv)
{
    const CommandLine::Choice choice = CommandLine::parse(argumentList(argc, argv));

    // Neither report writes any file, the readers' caches included.
    if (choice.readOnly)
        StorageGuard::readOnly = true;

    switch (choice.mode) {
    case CommandLine::Mode::json: {
        QCoreApplication app(argc, argv); // the process runner needs one
        printMacReport();
        return 0;
    }
    case CommandLine::Mode::limits: {
        QCoreApplication app(argc, argv); // the hub is asked over QtNetwork
        printLimitsReport();
        return 0;
    }
    default:
        printUsage();
        return 0;
    }
}

} // namespace PelorixApp
