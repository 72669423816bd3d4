#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's Orca, headless, for the tests and the benchmarks that hear what a reader says: on
// a display and session bus given (the accessibility bus's launcher already on it), speaking
// through speech-dispatcher, whose generic module writes every text it is given to a file, a
// line each. Both live in a home of their own and end with the object.
class ScreenReader {
public:
    static constexpr char orca[] = "/usr/bin/orca";
    static constexpr char speechServer[] = "/usr/bin/speech-dispatcher";

    // `runtime` is the runtime folder of the accessibility bus's socket: the speech server's
    // goes beside it. Returns once Orca has said it listens, or failure() says why not.
    ScreenReader(const QString& display, const QString& sessionBus, const QString& runtime);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    const QString& failure() const { return why; }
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

    QTemporaryDir home;
    QString spokenPath;
    QProcess speech;
    QProcess reader;
    QString why;
};
