#include "TextModes.h"

#include "ExitGuard.h"

#include "collectors/MacCollector.h"
#include "collectors/MacReport.h"
#include "config/StorageGuard.h"
#include "limits/LimitsReport.h"
#include "platform/Specs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace TextModes {

namespace {

void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

std::optional<int> run(const CommandLine::Choice& choice, int argc, char** argv)
{
    if (choice.mode != CommandLine::Mode::json && choice.mode != CommandLine::Mode::limits)
        return std::nullopt;
    if (choice.readOnly)
        StorageGuard::readOnly = true;
    // A logout or Ctrl-C ends the report with the signal's status, the process list's child
    // first.
    ExitGuard::endChildrenOnSignals(2000);
    // The process runner needs one, and the Antigravity hub is asked over QtNetwork.
    QCoreApplication app(argc, argv);
    if (choice.mode == CommandLine::Mode::json)
        printMacReport();
    else
        printLimitsReport();
    return 0;
}

void printMacReport()
{
    const auto snapshot = MacCollector::snapshot(14);
    // A sample that cannot be read prints no figure.
    const QStringList lines = snapshot ? MacReport::lines(*snapshot, Specs::kernelName())
                                       : QStringList{u"нет данных: "_s + snapshot.error()};
    for (const QString& line : lines)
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

} // namespace TextModes
