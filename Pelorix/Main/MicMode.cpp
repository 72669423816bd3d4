#include "MicMode.h"

#include "Interrupt.h"

#include "config/ConfigStore.h"
#include "mic/StationMic.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace MicMode {

namespace {

void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout); // seen at once through a pipe
}

// "слушает -23 детали": the state's word, the level with its fraction dropped, the detail.
void printMicStatus(const StationMic::Status& status)
{
    const double level = std::isfinite(status.level) ? std::clamp(status.level, -1e9, 1e9) : -120;
    printLine(toString(status.state) + u' ' + QString::number(qint64(level)) + u' ' + status.detail);
}

} // namespace

int run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    StationMic mic;
    const auto config = ConfigStore::load(std::nullopt);
    if (config) {
        if (const std::optional<AppConfig::Station> station = config->effectiveStation()) {
            mic.setHost(station->host);
            if (station->port)
                mic.setPort(QString::number(*station->port));
        }
    } else if (config.error().kind != ConfigStore::Error::Kind::notFound) {
        // A file that is there but cannot be read says so, not that it lacks a Station.
        printLine(u"Не прочитан config.json: "_s + config.error().description);
        return 1;
    }
    if (mic.host().isEmpty()) {
        printLine(u"Станция не настроена: нет раздела station в config.json"_s);
        return 1;
    }
    mic.setOnStatus(printMicStatus);

    const sigset_t set = Interrupt::set();
    const int fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) {
        std::perror("signalfd");
        return 1;
    }
    QSocketNotifier interrupt(fd, QSocketNotifier::Read);
    QObject::connect(&interrupt, &QSocketNotifier::activated, &app, [&] {
        signalfd_siginfo info;
        while (::read(fd, &info, sizeof info) == sizeof info) {
        }
        interrupt.setEnabled(false);
        mic.stop();
        mic.cleanupStation(true); // bounded: the stream, the clean-up and the control connection
        QCoreApplication::exit(0);
    });
    mic.start();
    const int status = app.exec();
    ::close(fd);
    return status;
}

} // namespace MicMode
