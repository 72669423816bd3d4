/*
 * Turns a probe's text into a reading, then into a verdict. Parsing keeps no state, while judging
 * carries the baseline and the bad streak between calls, so readings must arrive in the order
 * taken. Crash growth is settled before the capture and service flags count.
 */
#include "StationHealthWatch.h"

#include "common/Text.h"

using namespace Qt::StringLiterals;

namespace {

QStringView trimBlanksAndTabs(QStringView piece)
{
    while (!piece.isEmpty() && (piece.front() == u' ' || piece.front() == u'\t'))
        piece = piece.sliced(1);
    while (!piece.isEmpty() && (piece.back() == u' ' || piece.back() == u'\t'))
        piece.chop(1);
    return piece;
}

} // namespace

std::optional<StationHealthWatch::Reading> StationHealthWatch::parse(const QString& output)
{
    // "RUNNING", "1", "0": head -1 of the capture status, the platformd count, the crash count.
    const QList<QStringView> pieces = Text::lines(output);
    // A blank status line leaves two pieces and is refused here; lines past the third are ignored.
    if (pieces.size() < 3)
        return std::nullopt;
    const std::optional<qint64> platformd = Text::toInt64(trimBlanksAndTabs(pieces[1]));
    const std::optional<qint64> exceptions = Text::toInt64(trimBlanksAndTabs(pieces[2]));
    if (!platformd || !exceptions)
        return std::nullopt;
    return Reading{trimBlanksAndTabs(pieces[0]).contains(u"RUNNING"), *platformd > 0,
                   *exceptions};
}

StationHealthWatch::Verdict StationHealthWatch::judge(const Reading& reading)
{
    // With a baseline of 5, a count of 3 lowers it to 3, and a later 4 reports one new crash.
    if (!baseline || reading.exceptions < *baseline) {
        baseline = reading.exceptions;
    } else if (reading.exceptions > *baseline) {
        // The watch stays as it is: the same verdict comes until the count falls again.
        return {Verdict::Kind::faulty, u"на Станции падают процессы (%1 новых) — нужна перезагрузка"_s
                                           .arg(reading.exceptions - *baseline)};
    }
    if (reading.running && reading.platformdAlive) {
        badInARow = 0;
        return {Verdict::Kind::healthy, {}};
    }
    // Crash verdicts return earlier and leave this streak untouched; only a healthy reading clears
    // it.
    if (++badInARow < 2)
        return {Verdict::Kind::undecided, {}};
    if (!reading.platformdAlive)
        return {Verdict::Kind::faulty, u"у Алисы упала служба platformd — нужна перезагрузка Станции"_s};
    return {Verdict::Kind::faulty, u"Алиса не слышит — нужна перезагрузка Станции"_s};
}
