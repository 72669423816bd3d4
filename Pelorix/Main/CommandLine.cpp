/*
 * Turns the argument list into one Choice. parse() tests the modes in a fixed order, reports
 * first, then the microphone, then the pictures, and returns at the first that applies; with none
 * left, the application mode remains. The small helpers read words by position and fall back to a
 * default where a word is absent or unreadable.
 */
#include "CommandLine.h"

#include <QDir>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace CommandLine {

namespace {

// The word at position `index`, absent past the end.
std::optional<QString> wordAt(const QStringList& arguments, qsizetype index)
{
    if (index < 0 || index >= arguments.size())
        return std::nullopt;
    return arguments[index];
}

// A size word counts only when the whole word reads as a number.
double sizeWord(const QStringList& arguments, qsizetype index, double fallback)
{
    const std::optional<QString> word = wordAt(arguments, index);
    if (!word)
        return fallback;
    if (*word != word->trimmed())
        return fallback;
    bool ok = false;
    const double value = word->toDouble(&ok);
    return ok ? value : fallback;
}

DashboardTab snapshotTab(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(u"--tab"_s);
    if (at < 0)
        return DashboardTab::mac;
    const std::optional<QString> name = wordAt(arguments, at + 1);
    if (!name)
        return DashboardTab::mac;
    // A missing or unknown tab name gives the mac page rather than an error.
    return dashboardTabFromString(*name).value_or(DashboardTab::mac);
}

} // namespace

QString tabFileName(DashboardTab tab)
{
    // Index 0 gives 01 and index 9 gives 10; the padding to two digits keeps the files in tab
    // order when sorted by name.
    const int position = int(allDashboardTabs().indexOf(tab)) + 1;
    return u"%1-%2.png"_s.arg(position, 2, 10, QChar(u'0')).arg(toString(tab));
}

QStringList arguments(int argc, char** argv)
{
    QStringList out;
    for (int i = 0; i < argc; ++i)
        out << QString::fromLocal8Bit(argv[i]);
    return out;
}

Choice parse(const QStringList& arguments)
{
    Choice choice;

    // This matches by prefix, while the mode below needs the exact option, so a word like
    // "--snapshots" pins the look without choosing a picture mode.
    const bool snapshotWord = std::any_of(arguments.begin(), arguments.end(), [](const QString& a) {
        return a.startsWith(u"--snapshot");
    });
    if (snapshotWord) {
        // The first match anywhere in the list wins, whatever its place relative to the option.
        for (const QString& a : arguments) {
            if (a == u"graphite" || a == u"classic") {
                choice.look = a;
                break;
            }
        }
    }

    if (arguments.contains(u"--json") || arguments.contains(u"--limits"))
        choice.readOnly = true;
    if (arguments.contains(u"--json")) {
        choice.mode = Mode::json;
        return choice;
    }
    if (arguments.contains(u"--limits")) {
        choice.mode = Mode::limits;
        return choice;
    }
    if (arguments.contains(u"--mic")) {
        choice.mode = Mode::mic;
        return choice;
    }

    // The order of this list decides between several options, not their order on the command line.
    // With "--snapshot a.png --snapshot-panel" the panel option has no path, so the plain snapshot
    // is taken.
    for (const QString& option : {u"--snapshot-panel"_s, u"--snapshot-issues"_s,
                                 u"--snapshot-tabs"_s, u"--snapshot"_s}) {
        const qsizetype at = arguments.indexOf(option);
        if (at < 0)
            continue;
        const std::optional<QString> path = wordAt(arguments, at + 1);
        if (!path)
            continue; // an option without its path is ignored
        choice.mode = Mode::snapshots;
        choice.demo = arguments.contains(u"--demo");
        if (option == u"--snapshot-panel") {
            choice.panel = true;
            choice.jobs = {{*path, std::nullopt}};
        } else if (option == u"--snapshot-issues") {
            choice.issues = true;
            choice.jobs = {{*path, std::nullopt}};
        } else {
            // "--snapshot out.png 1200 800" gives 1200 by 800. In "--snapshot out.png --tab vpn"
            // the two size places hold other words, so 1600 by 1000 stays.
            choice.width = sizeWord(arguments, at + 2, 1600);
            choice.height = sizeWord(arguments, at + 3, 1000);
            if (option == u"--snapshot-tabs") {
                choice.folder = *path;
                for (DashboardTab tab : allDashboardTabs())
                    choice.jobs.append({QDir(*path).filePath(tabFileName(tab)), tab});
            } else {
                choice.jobs = {{*path, snapshotTab(arguments)}};
            }
        }
        return choice;
    }

    // The application's demonstration is that alone: nothing is written, nothing is sent.
    choice.demo = arguments.contains(u"--demo");
    choice.readOnly = choice.demo;
    return choice;
}

} // namespace CommandLine
