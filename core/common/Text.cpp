/*
 * Splits, reads, formats and cleans text without using a locale. The integer readers share two
 * steps: digitsAfterSign checks the form and magnitude adds up the digits against a limit. The
 * splitters return views into the caller's text, which must outlive them, while the other helpers
 * return values of their own. Input that cannot be read gives nullopt, never a partial value.
 */
#include "Text.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <charconv>
#include <cmath>
#include <limits>

namespace Text {

// A line feed at the very end puts `start` at the size and ends the loop, hence no trailing piece:
// "a\n\nb\n" gives "a" and "b", or "a", "" and "b" with keepEmpty.
QList<QStringView> lines(QStringView text, bool keepEmpty)
{
    QList<QStringView> out;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (keepEmpty || end > start)
            out.append(text.sliced(start, end - start));
        start = end + 1;
    }
    return out;
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless, so that a character cut off at the end counts as invalid, not as pending.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                    QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError())
        return std::nullopt;
    return text;
}

QList<QStringView> words(QStringView text)
{
    QList<QStringView> out;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u' ', start);
        if (end < 0)
            end = text.size();
        if (end > start)
            out.append(text.sliced(start, end - start));
        start = end + 1;
    }
    return out;
}

namespace {

// ASCII digits only. QChar::isDigit also accepts those of other scripts, which the subtraction of
// '0' in magnitude would turn into wrong values.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Splits off an optional sign; returns the digits, which must be non-empty decimal digits.
std::optional<QStringView> digitsAfterSign(QStringView text, bool& negative)
{
    negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    // A sign alone ends here, as does an empty text.
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text)
        if (!isDigit(c))
            return std::nullopt;
    return text;
}

// Magnitude of a run of decimal digits, or nothing when it exceeds `limit`.
std::optional<quint64> magnitude(QStringView digits, quint64 limit)
{
    quint64 value = 0;
    for (QChar c : digits) {
        const quint64 d = c.unicode() - u'0';
        // Tests value * 10 + d <= limit without computing it, as the product could wrap. For the
        // limit 9223372036854775807 and the value 922337203685477580, a 7 still fits and an 8 is
        // refused.
        if (value > (limit - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

} // namespace

std::optional<qint64> toInt64(QStringView text)
{
    bool negative = false;
    const auto digits = digitsAfterSign(text, negative);
    if (!digits)
        return std::nullopt;
    // The negative range reaches one further than the positive one: 9223372036854775808 is allowed
    // only after a minus.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    const auto m = magnitude(*digits, limit);
    if (!m)
        return std::nullopt;
    // Negated while unsigned, where wrapping is defined; negating the lowest qint64 as a signed
    // value would overflow.
    return negative ? qint64(0 - *m) : qint64(*m);
}

std::optional<quint64> toUInt64(QStringView text)
{
    bool negative = false;
    const auto digits = digitsAfterSign(text, negative);
    if (!digits)
        return std::nullopt;
    const auto m = magnitude(*digits, std::numeric_limits<quint64>::max());
    // "-0" is read as 0; any other negative number has no unsigned value.
    if (!m || (negative && *m != 0))
        return std::nullopt;
    return *m;
}

// The form is checked by hand first because from_chars alone would also take "inf" and "nan" and
// would stop quietly before trailing text.
std::optional<double> toDouble(QStringView text)
{
    // Grammar: [sign] (digits [. digits*] | . digits) [(e|E) [sign] digits]
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype intDigits = 0, fracDigits = 0;
    while (i < n && isDigit(text[i]))
        ++i, ++intDigits;
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i]))
            ++i, ++fracDigits;
    }
    // Refuses a lone sign or point, and also an empty text, which makes text[0] below valid.
    if (intDigits + fracDigits == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && isDigit(text[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;

    // from_chars takes no leading '+'; everything left is ASCII by the checks above.
    const QByteArray ascii = text.sliced(text[0] == u'+' ? 1 : 0).toLatin1();
    double value = 0;
    const auto [end, ec] =
        std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
    // A number outside the range of double, such as 1e999, matches the grammar but fails here.
    if (ec != std::errc() || end != ascii.constData() + ascii.size())
        return std::nullopt;
    return value;
}

QString fixed(double value, int digits, QChar point)
{
    // The largest double has 309 digits before the point, so even with a sign there is room for 89
    // decimals. A result that does not fit gives a null string.
    char buf[400];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
    if (ec != std::errc())
        return QString();
    QString out = QString::fromLatin1(buf, end - buf);
    if (point != u'.')
        out.replace(u'.', point);
    return out;
}

namespace {

// Breaks a line or changes how the text around it reads: controls (C0, DEL, C1), format
// characters (bidirectional overrides and isolates, zero-width marks, the byte-order mark)
// and the line and paragraph separators.
bool breaksLine(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString oneLine(const QString& text)
{
    const QChar* const in = text.constData();
    const qsizetype n = text.size();
    // Made only once a character has to change: most texts come back as they are, shared.
    QString out;
    for (qsizetype i = 0; i < n; ++i) {
        // A character beyond U+FFFF takes two code units and is judged as a whole; a lone
        // surrogate is judged by itself and kept.
        const bool pair = in[i].isHighSurrogate() && i + 1 < n && in[i + 1].isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        if (breaksLine(pair ? QChar::surrogateToUcs4(in[i], in[i + 1]) : in[i].unicode())) {
            // A null `out` means that nothing has changed so far. The first hit copies the
            // untouched part before it; from then on each character is appended.
            if (out.isNull()) {
                out.reserve(n);
                out.append(in, i);
            }
            out.append(u' ');
        } else if (!out.isNull()) {
            out.append(in + i, units);
        }
        i += units - 1;
    }
    return out.isNull() ? text : out;
}

QString cut(const QString& text, qsizetype length)
{
    // A character is at least one code unit.
    if (text.size() <= length)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype kept = 0;
    // Notes where grapheme length - 1 ends and stops at the first one beyond `length`. With length
    // 5, "abcdefg" is marked after "abcd", and the sixth character makes the result "abcd…". A
    // text with many code units but few enough graphemes leaves the loop and comes back whole.
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
        if (++count == length - 1)
            kept = at;
        if (count > length)
            return text.first(kept) + u'…';
    }
    return text;
}

QString dotJoined(const QList<QString>& parts)
{
    QString out;
    for (const QString& part : parts) {
        // Trimming serves the test only: a part that is kept goes in with its own blanks.
        if (part.trimmed().isEmpty())
            continue;
        if (!out.isEmpty())
            out += QStringLiteral(" · ");
        out += part;
    }
    return out;
}

QString plural(qint64 n, const QString& one, const QString& few, const QString& many)
{
    // Goes through unsigned so that the lowest qint64 has a magnitude too.
    const quint64 a = n < 0 ? 0 - quint64(n) : quint64(n);
    const quint64 lastTwo = a % 100, last = a % 10;
    // Must come before the tests of the last digit: 111 ends in 1 but takes `many`, whereas 21
    // takes `one`.
    if (lastTwo >= 11 && lastTwo <= 19)
        return many;
    if (last == 1)
        return one;
    if (last >= 2 && last <= 4)
        return few;
    return many;
}

} // namespace Text
