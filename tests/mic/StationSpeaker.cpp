/*
 * Plays the Station for the microphone tests: an sshd runs a script, and files in a temporary
 * folder carry the test's settings to it and its records back. The constructor writes the tone to
 * stream, options() and aim() point a microphone at the local server, and LiveStation adds a sound
 * server and a log of status reports. A test asks unavailable() first, then calls makeMic(),
 * starts the microphone and waits with reached().
 */
#include "StationSpeaker.h"

#include <QFile>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

// The script's command line holds the folder's path, so control has to be declared before sshd:
// members are built in that order.
StationSpeaker::StationSpeaker()
    : sshd("/usr/bin/python3 " PELORIX_TEST_TOOLS "/station-speaker " + control.path().toUtf8())
{
    QByteArray pcm;
    for (int i = 0; i < 16000; ++i) {
        // Signed 32-bit samples, 16000 a second, peaking near 536870912. Exactly 440 periods fit
        // the second, so the loop has no jump at its seam.
        const auto v = qint32(std::lround(
            0.25 * 2147483647.0 * std::sin(2 * std::numbers::pi * toneHz * i / 16000)));
        pcm.append(reinterpret_cast<const char*>(&v), 4);
    }
    set(u"stream.pcm"_s, pcm);
}

QString StationSpeaker::unavailable() const
{
    if (!sshd.unavailable().isEmpty())
        return sshd.unavailable();
    if (!sshd.failure().isEmpty())
        return u"sshd: "_s + sshd.failure();
    return {};
}

StationMic::Options StationSpeaker::options() const
{
    StationMic::Options options;
    options.ssh = sshd.ssh();
    return options;
}

void StationSpeaker::aim(StationMic& mic) const
{
    mic.setHost(u"127.0.0.1"_s);
    mic.setPort(QString::number(sshd.port()));
}

void StationSpeaker::set(const QString& name, const QByteArray& content) const
{
    QFile f(path(name));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
}

QStringList StationSpeaker::lines(const QString& name) const
{
    QFile f(path(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QString LiveStation::unavailable() const
{
    if (const QString why = speaker.unavailable(); !why.isEmpty())
        return why;
    if (!pulse.failure().isEmpty())
        return u"pulseaudio: "_s + pulse.failure();
    return {};
}

void LiveStation::makeMic()
{
    mic = std::make_unique<StationMic>(speaker.options());
    mic->setOnStatus(statuses.callback());
    mic->setNoiseSuppression(false);
    speaker.aim(*mic);
}

bool LiveStation::reached(StationMic::State state, qsizetype from) const
{
    return ::reached(statuses, state, from).has_value();
}

std::optional<StationMic::Status> reached(const StatusLog& statuses, StationMic::State state,
                                          qsizetype from, int ms)
{
    std::optional<StationMic::Status> found;
    waitFor(
        [&] {
            // A fresh copy on each poll, since reports keep arriving while the test waits.
            const QList<StationMic::Status> all = statuses.all();
            for (qsizetype i = from; i < all.size(); ++i)
                if (all[i].state == state) {
                    found = all[i];
                    return true;
                }
            return false;
        },
        ms);
    return found;
}
