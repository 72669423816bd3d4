#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Text helpers shared by the parsers, the reports and the views. Every figure that the
// program shows goes through `fixed`, never through a locale.
namespace Text {

// Pieces between line feeds. Empty pieces are dropped unless keepEmpty is set; with
// keepEmpty a final line feed still yields no trailing empty piece.
QList<QStringView> lines(QStringView text, bool keepEmpty = false);
// Pieces between blanks (U+0020 only), empty pieces dropped.
QList<QStringView> words(QStringView text);

// Strict readers: the whole text must be an optional sign and decimal digits (a decimal
// number for toDouble), nothing else, and the value must fit.
std::optional<qint64> toInt64(QStringView text);
std::optional<quint64> toUInt64(QStringView text);
std::optional<double> toDouble(QStringView text);

// The bytes as UTF-8 text, byte for byte (a leading byte-order mark is kept); none when they
// are not valid UTF-8, a character cut off at the end included.
std::optional<QString> strictUtf8(const QByteArray& bytes);

// printf("%.*f"): exact ties go to even (14.5 -> "14"), with a decimal comma by default.
QString fixed(double value, int digits, QChar point = u',');

// Outside text made safe to print or draw as one line: every control character (C0, DEL, C1:
// line feeds, tabs, the escape that starts a terminal sequence), every format character (the
// bidirectional overrides and isolates, zero-width marks) and the line and paragraph
// separators become a blank. A clean text comes back shared, not copied.
QString oneLine(const QString& text);
// At most `length` characters as a reader counts them (graphemes): a longer text keeps its
// first length - 1 and ends in "…".
QString cut(const QString& text, qsizetype length);

// Russian plural by the last two digits: 11-19 many; last digit 1 one; 2-4 few; else many.
QString plural(qint64 n, const QString& one, const QString& few, const QString& many);

// The parts that say something, joined by " · ": an empty or blank part leaves no separator
// behind ("Flash" for a model without a role, never "Flash · ").
QString dotJoined(const QList<QString>& parts);

} // namespace Text
