/*
 * Pins the text helpers: plural forms, number formatting and reading, splitting, blanking,
 * shortening and joining. Each helper is run over a table of edge cases, and a failure prints the
 * input that caused it. The number readers answer with an absent value instead of a partial
 * result, so their tables compare optionals.
 */
#include "common/Text.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

TEST(Text, PluralFollowsTheLastTwoDigits)
{
    // The last two digits decide before the last one does: 111 ends in 11 and takes `дней`, while
    // 101 takes `день`. The sign is ignored, so -1 reads like 1.
    const struct {
        qint64 n;
        const char* want;
    } cases[] = {{0, "дней"},  {1, "день"},   {2, "дня"},   {4, "дня"},   {5, "дней"},
                 {11, "дней"}, {12, "дней"},  {14, "дней"}, {21, "день"}, {22, "дня"},
                 {25, "дней"}, {111, "дней"}, {-1, "день"}, {101, "день"}};
    for (const auto& c : cases)
        EXPECT_EQ(Text::plural(c.n, u"день"_s, u"дня"_s, u"дней"_s), QString::fromUtf8(c.want))
            << c.n;
}

TEST(Text, FixedRoundsLikePrintfWithADecimalComma)
{
    // Exact ties go to the even digit: 14.5 gives 14 and 15.5 gives 16. 0.35 and 2.675 only look
    // like ties, since their binary values lie just below and round down. A small negative number
    // keeps its sign as `-0,0`.
    const struct {
        double v;
        int digits;
        const char* want;
    } cases[] = {{14.5, 0, "14"},           {15.5, 0, "16"},
                 {0.25, 1, "0,2"},          {0.35, 1, "0,3"},
                 {2.675, 2, "2,67"},        {-1.5, 0, "-2"},
                 {1234.5678, 2, "1234,57"}, {0.0, 1, "0,0"},
                 {-0.04, 1, "-0,0"},        {1e15, 0, "1000000000000000"}};
    for (const auto& c : cases)
        EXPECT_EQ(Text::fixed(c.v, c.digits), QString::fromLatin1(c.want)) << c.v;
    // The third argument replaces the decimal comma. 1.125 is exact in binary, so this too is a
    // tie that goes to even.
    EXPECT_EQ(Text::fixed(1.125, 2, u'.'), u"1.12"_s);
}

TEST(Text, IntegerReadersTakeExactlyTheWholeText)
{
    // The signed and unsigned readers differ only in range: 9223372036854775808 is one too many
    // for the first and fits the second. `-0` is accepted as unsigned, `-7` is not. Blanks around
    // the number and digits other than ASCII ones are refused.
    const struct {
        const char* text;
        std::optional<qint64> signedValue;
        std::optional<quint64> unsignedValue;
    } cases[] = {
        {"+5", 5, 5u},
        {"-0", 0, 0u},
        {"-7", -7, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" 7", std::nullopt, std::nullopt},
        {"7 ", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {"٣", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
        {"9223372036854775807", std::numeric_limits<qint64>::max(), 9223372036854775807u},
        {"9223372036854775808", std::nullopt, 9223372036854775808u},
        {"-9223372036854775808", std::numeric_limits<qint64>::min(), std::nullopt},
        {"-9223372036854775809", std::nullopt, std::nullopt},
        {"18446744073709551615", std::nullopt, std::numeric_limits<quint64>::max()},
        {"18446744073709551616", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(Text::toInt64(t), c.signedValue) << c.text;
        EXPECT_EQ(Text::toUInt64(t), c.unsignedValue) << c.text;
    }
}

TEST(Text, DecimalReaderIsStrict)
{
    // Digits may be missing on one side of the point but not on both. The point is the only
    // decimal mark, although fixed() writes a comma by default. A value too large for a double,
    // such as 1e999, is refused rather than read as infinity.
    const struct {
        const char* text;
        std::optional<double> want;
    } cases[] = {{"12.5", 12.5},
                 {"-3", -3.0},
                 {"+0.5", 0.5},
                 {".5", 0.5},
                 {"5.", 5.0},
                 {"1e3", 1000.0},
                 {"1.5E-2", 0.015},
                 {"12,5", std::nullopt},
                 {" 1", std::nullopt},
                 {"1 ", std::nullopt},
                 {"", std::nullopt},
                 {".", std::nullopt},
                 {"1e", std::nullopt},
                 {"inf", std::nullopt},
                 {"nan", std::nullopt},
                 {"0x10", std::nullopt},
                 {"1e999", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(Text::toDouble(QString::fromUtf8(c.text)), c.want) << c.text;
}

TEST(Text, LinesAndWords)
{
    const QString text = u"a\n\nb c  d\n"_s;
    // The newline at the end of the text starts no further line, even when empty lines are kept by
    // the second argument.
    EXPECT_EQ(Text::lines(text), (QList<QStringView>{u"a", u"b c  d"}));
    EXPECT_EQ(Text::lines(text, true), (QList<QStringView>{u"a", u"", u"b c  d"}));
    EXPECT_EQ(Text::lines(u"\nx"_s, true), (QList<QStringView>{u"", u"x"}));
    EXPECT_TRUE(Text::lines(QString()).isEmpty());
    // Only spaces separate words here; the tab stays inside `c\td`.
    EXPECT_EQ(Text::words(u"  b c\td  "_s), (QList<QStringView>{u"b", u"c\td"}));
    EXPECT_TRUE(Text::words(u"   "_s).isEmpty());
}

TEST(Text, OneLineBlanksEveryControlAndFormatCharacter)
{
    // Each such character becomes one space and runs are not merged: `\r\t` leaves two. Counting
    // goes by code point, so each of the two tag characters, a surrogate pair in UTF-16, also
    // leaves a single space.
    const struct {
        QString text;
        QString line;
    } cases[] = {
        {u"plain текст"_s, u"plain текст"_s},
        {u"a\nb\r\tc"_s, u"a b  c"_s},
        {u"\x1b]0;title\x07\x1b[2J"_s, u" ]0;title  [2J"_s},
        {QString(QChar(0x9b)) + u"31m"_s, u" 31m"_s}, // the one-character CSI
        {QString(QChar(0x7f)), u" "_s},
        {u"`x` — «ёж» 😀"_s, u"`x` — «ёж» 😀"_s},
        {QString(QChar(0)), u" "_s},
        {u"a\u0085b"_s, u"a b"_s},                       // NEL
        {u"a\u2028b\u2029c"_s, u"a b c"_s},              // line and paragraph separators
        {u"\u202Egro.elpmaxe"_s, u" gro.elpmaxe"_s},      // a right-to-left override
        {u"x\u2066y\u2069\u200Fz"_s, u"x y  z"_s},       // an isolate and a direction mark
        {u"a\u200Bb\uFEFFc\u00ADd"_s, u"a b c d"_s},     // zero width, byte-order mark, soft hyphen
        {u"tag\U000E0041\U000E007F"_s, u"tag  "_s},     // format characters past the BMP
        {u"e\u0301 👍🏽 ф"_s, u"e\u0301 👍🏽 ф"_s},          // marks and modifiers stay
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text::oneLine(c.text), c.line) << c.text.toStdString();
}

TEST(Text, CutCountsCharactersAsTheyAreRead)
{
    // The ellipsis counts towards the length: `longer` cut to 5 keeps 4 letters and adds `…`. Text
    // that fits exactly is returned unchanged.
    const struct {
        QString text;
        qsizetype length;
        QString cut;
    } cases[] = {
        {u"short"_s, 5, u"short"_s},
        {u"longer"_s, 5, u"long…"_s},
        {u""_s, 3, u""_s},
        // A letter with its accent and an emoji of two code units are one character each.
        {u"e\u0301e\u0301e\u0301"_s, 3, u"e\u0301e\u0301e\u0301"_s},
        {u"e\u0301e\u0301e\u0301e\u0301"_s, 3, u"e\u0301e\u0301…"_s},
        {u"😀😀😀😀"_s, 3, u"😀😀…"_s},
        {u"😀😀😀"_s, 3, u"😀😀😀"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text::cut(c.text, c.length), c.cut) << c.text.toStdString() << " " << c.length;
}

TEST(Text, DotJoinedLeavesOutEmptyParts)
{
    // A part of blanks alone counts as empty, so no separator is left without text beside it.
    const struct {
        QList<QString> parts;
        const char* joined;
    } cases[] = {
        {{u"Flash"_s, u"ревьюер"_s}, "Flash · ревьюер"},
        {{u"Flash"_s, QString()}, "Flash"},
        {{QString(), u"FREE"_s, u"Отключён"_s}, "FREE · Отключён"},
        {{u"a"_s, u"  "_s, u"b"_s}, "a · b"},
        {{QString(), QString()}, ""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text::dotJoined(c.parts), QString::fromUtf8(c.joined)) << c.joined;
}
