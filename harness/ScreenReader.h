#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's Orca, headless, for the tests and the benchmarks that hear what a reader says: on
// a display and session bus given (the accessibility bus's launcher already on it), speaking
// through speech-dispatcher, whose generic module writes every text it is given to a file, a
// line each. Both live in a home of their own and end with the object.
//
// Orca counts every process of its user named "orca" as another reader: it will not start
// beside one, and told to replace them it kills them all (a user's own reader, another run's)
// and waits for ever on one that cannot die. So it runs in a process namespace of its own, with
// its own /proc, where the only Orca it can see or signal is itself.
class ScreenReader {
public:
    static constexpr char orca[] = "/usr/bin/orca";
    static constexpr char speechServer[] = "/usr/bin/speech-dispatcher";
    static constexpr char unshare[] = "/usr/bin/unshare";

    // `runtime` is the runtime folder of the accessibility bus's socket: the speech server's
    // goes beside it. Returns once Orca has said it listens, or failure() or skipped() says
    // why not.
    ScreenReader(const QString& display, const QString& sessionBus, const QString& runtime);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Why the reader did not start (skipped() included).
    const QString& failure() const { return why; }
    // Why the reader was not started though nothing is wrong: no process namespace can be made
    // here, and outside one Orca would meet the user's own reader. Empty otherwise.
    const QString& skipped() const { return skip; }
    // Whether Orca runs, from the system's process table: QProcess learns of an end only in an
    // event loop.
    bool running() const;
    // unshare's arguments before the program for a process namespace of its own with its own
    // /proc, as this machine and user allow one; empty, and `why` says so, when none can be made.
    static QStringList isolation(QString* why = nullptr);
    // The file of what the speech server has been given, and all of it so far.
    const QString& spokenFile() const { return spokenPath; }
    QString spoken() const { return spokenIn(spokenPath); }

    static QString spokenIn(const QString& file);
    // A text as said, letters and digits only, in lower case: Orca and the speech server may
    // pause, join or spell the punctuation between them.
    static QString said(const QString& text);
    // Whether `text` is said in `spoken`, punctuation aside.
    static bool says(const QString& spoken, const QString& text)
    {
        return said(spoken).contains(said(text));
    }

private:
    QString start(const QString& display, const QString& sessionBus, const QString& runtime);
    void stopReader();

    QTemporaryDir home;
    QString spokenPath;
    QProcess speech;
    QProcess reader;
    QString why;
    QString skip;
};
