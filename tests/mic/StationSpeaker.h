#pragma once

#include "StationMicRig.h"
#include "support/TestPulse.h"
#include "support/TestSshd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// The Station played by the test's own sshd and the speaker script tests/tools/station-speaker.
// Through the control folder the test sets what the speaker answers ("probe.out", "stream-end",
// ...) and reads what it was asked ("commands", "led", "unexpected"). The stream plays one
// second of a 440 Hz tone at a quarter of full scale, looped.
struct StationSpeaker {
    static constexpr double toneHz = 440;

    StationSpeaker();

    // Empty when the server runs; otherwise why the test cannot.
    QString unavailable() const;
    // A microphone's options and address that reach this speaker.
    StationMic::Options options() const;
    void aim(StationMic& mic) const;

    QString path(const QString& name) const { return control.filePath(name); }
    void set(const QString& name, const QByteArray& content = {}) const;
    // The lines of a control file, empty ones skipped.
    QStringList lines(const QString& name) const;

    QTemporaryDir control;
    TestSshd sshd;
};

// The Station played by the test's sshd and speaker script, the output device by a private
// sound server, and a microphone that reaches both for real (made by makeMic, not started).
struct LiveStation {
    // Empty when the test can run; otherwise why not.
    QString unavailable() const;
    void makeMic();

    void set(const QString& name) const { speaker.set(name); }
    QStringList lines(const QString& name) const { return speaker.lines(name); }
    // A report of `state` after the first `from` reports has come.
    bool reached(StationMic::State state, qsizetype from = 0) const;

    TestPulse pulse;
    StationSpeaker speaker;
    StatusLog statuses;
    std::unique_ptr<StationMic> mic;
};

// The first report of `state` after the first `from` reports, waiting `ms` at most.
std::optional<StationMic::Status> reached(const StatusLog& statuses, StationMic::State state,
                                          qsizetype from = 0, int ms = 15000);

// Skips the test when what it plays against (anything with an `unavailable()`) cannot run here.
#define SKIP_WITHOUT(rig)                                                                          \
    if (const QString why = (rig).unavailable(); !why.isEmpty())                                   \
        GTEST_SKIP() << why.toStdString();
