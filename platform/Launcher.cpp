/*
 * Starts desktop programs as detached processes, each with the environment SessionBus supplies.
 * Both openers build an argument list and pass it to one helper, which returns whether the start
 * succeeded. The terminal opener first runs the user's setting through the word splitter, so a
 * setting may carry arguments of its own.
 */
#include "platform/Launcher.h"

#include "platform/SessionBus.h"
#include "platform/SystemLog.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

bool startDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(SessionBus::desktopEnvironment());
    return process.startDetached();
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

} // namespace

namespace Launcher {

bool openUrl(const QUrl& url)
{
    return startDetached(u"xdg-open"_s, {url.toString(QUrl::FullyEncoded)});
}

bool openInTerminal(const QString& scriptPath)
{
    const QString terminal = qEnvironmentVariable("TERMINAL");
    const std::optional<QStringList> words = shellWords(terminal);
    if (!words) {
        systemLog(u"Pelorix: в $TERMINAL не закрыта кавычка: "_s + terminal);
        return false;
    }
    // A variable that is unset or only blanks gives an empty list, not an absent one, so it lands
    // on the default and takeFirst always has a word to take. "kitty -1" starts kitty with -1, -e
    // and the script's path.
    QStringList command = words->isEmpty() ? QStringList{u"x-terminal-emulator"_s} : *words;
    const QString program = command.takeFirst();
    if (startDetached(program, command << u"-e"_s << scriptPath))
        return true;
    systemLog(u"Pelorix: терминал не запущен: "_s + program);
    return false;
}

std::optional<QStringList> shellWords(const QString& text)
{
    QStringList words;
    QString word;
    bool inWord = false; // a quoted empty word is a word too
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'') {
            const qsizetype end = text.indexOf(u'\'', i + 1);
            if (end < 0)
                return std::nullopt;
            word += text.mid(i + 1, end - i - 1);
            inWord = true;
            // Stops on the closing quote; the loop's own step then passes it. The word stays open,
            // so a'b c'd is the one word ab cd.
            i = end;
        } else if (c == u'"') {
            for (++i;; ++i) {
                if (i >= text.size())
                    return std::nullopt;
                const QChar d = text[i];
                if (d == u'"')
                    break;
                // Before any other character the backslash is kept: "a\b" gives all three
                // characters.
                if (d == u'\\' && i + 1 < text.size() && QStringView(u"$`\"\\\n").contains(text[i + 1])) {
                    // Stepping onto the escaped character here keeps an escaped quote from ending
                    // the string.
                    if (text[++i] != u'\n')
                        word += text[i];
                } else {
                    word += d;
                }
            }
            inWord = true;
        } else if (c == u'\\') {
            // A backslash at the very end stands for itself, as in sh; one before a newline
            // joins the lines.
            if (i + 1 >= text.size()) {
                word += c;
                inWord = true;
            } else if (text[++i] != u'\n') {
                word += text[i];
                inWord = true;
            }
        } else if (isBlank(c)) {
            // A run of blanks ends one word and adds no empty ones.
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

} // namespace Launcher
