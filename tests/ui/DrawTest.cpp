#include "ui/Draw.h"
#include "ui/Look.h"
#include "ui/ThemeFont.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

namespace {

QImage clear(QSize size, double dpr)
{
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(20, 22, 28));
    return image;
}

} // namespace

// Figures of one form, each after the first drawn from its form's shaping: beside signs,
// between letters that kern, with a sign the font lacks, and a digit of another script.
const QStringList figures = {u"12,5%"_s,  u"98,1%"_s,    u"7,3 ГБ из 16 ГБ"_s, u"4,0 ГБ из 32 ГБ"_s,
                             u"(3)"_s,    u"(8)"_s,      u"−4 / +7"_s,         u"−9 / +1"_s,
                             u"T1 Г2"_s,  u"T7 Г0"_s,    u"10:45"_s,           u"23:59"_s,
                             u"3 ₽ 4"_s,  u"9 ₽ 0"_s,    u"2\u00a0048"_s,      u"5\u00a0671"_s,
                             u"1١2"_s,    u"8٣5"_s,      u"Wi-Fi 6"_s,         u"Wi-Fi 7"_s};

// A line drawn from kept shaping has the pixels of QPainter::drawText: at pen positions off the
// pixel grid, at twice the pixels, in every face the views use, in mixed scripts, with a glyph
// from a fallback font, and drawn again from what was kept; a text with a tab or a break goes
// to drawText itself.
TEST(Draw, LineIsDrawTextFromKeptShaping)
{
    installLook(*qApp);
    const QStringList texts = QStringList{u"Safari"_s, u"6 процессов"_s,  u"1 488 ₽ + $20"_s,
                                          u"12,5 %"_s, u"fi ffl Wa Te"_s, u"Telegram — мессенджер"_s,
                                          u"→ ✓ ★"_s,  u"a\tb"_s,         u"две\nстроки"_s} +
                              figures;
    const QList<QFont> fonts = {ThemeFont::system(13.5, QFont::DemiBold), ThemeFont::system(11.5),
                                ThemeFont::mono(12.5, QFont::Medium), ThemeFont::display(40),
                                ThemeFont::monospaced(12, QFont::Normal)};
    std::mt19937 random(44);
    std::uniform_real_distribution<double> offGrid(0, 1);
    int differ = 0, cases = 0;
    for (const double dpr : {1.0, 2.0})
        for (const QFont& font : fonts)
            for (const QString& text : texts)
                for (int round = 0; round < 3; ++round) {
                    const QPointF at(12 + offGrid(random) * 3, 50 + offGrid(random) * 3);
                    QImage expected = clear({360, 80}, dpr), drawn = expected;
                    {
                        QPainter p(&expected);
                        p.setFont(font);
                        p.setPen(QColor(230, 230, 240));
                        p.drawText(at, text);
                    }
                    {
                        QPainter p(&drawn);
                        p.setPen(QColor(230, 230, 240));
                        Draw::line(p, at, text, font);
                    }
                    ++cases;
                    if (drawn != expected) {
                        ++differ;
                        ADD_FAILURE() << text.toStdString() << " in " << font.key().toStdString()
                                      << " at " << at.x() << "," << at.y() << " ×" << dpr;
                    }
                }
    EXPECT_EQ(differ, 0) << "of " << cases;
}

// Past the texts it keeps, a line drops what it kept and goes on drawing and measuring as
// drawText does: thousands of new figures, then one of a form kept before.
TEST(Draw, LinesPastWhatIsKept)
{
    const QFont font = ThemeFont::mono(12.5, QFont::Medium);
    QImage scratch = clear({200, 40}, 1.0);
    QPainter p(&scratch);
    for (int i = 0; i < 10000; ++i) {
        const QString figure = u"%1,%2 МБ"_s.arg(i / 10).arg(i % 10);
        Draw::line(p, QPointF(4, 30), figure, font);
        ASSERT_EQ(Draw::width(figure, font), QFontMetricsF(font).horizontalAdvance(figure)) << i;
    }
    p.end();
    const QString last = u"12,5%"_s;
    QImage expected = clear({200, 40}, 1.0), drawn = expected;
    {
        QPainter q(&expected);
        q.setFont(font);
        q.setPen(Qt::white);
        q.drawText(QPointF(4.3, 30), last);
    }
    {
        QPainter q(&drawn);
        q.setPen(Qt::white);
        Draw::line(q, QPointF(4.3, 30), last, font);
    }
    EXPECT_EQ(drawn, expected);
}

// A text is as wide as the font's metrics say, figures measured from their form's width too.
TEST(Draw, WidthIsTheFontsAdvance)
{
    const QList<QFont> fonts = {ThemeFont::system(13.5, QFont::DemiBold), ThemeFont::mono(56, QFont::Black),
                                ThemeFont::mono(12.5, QFont::Medium), ThemeFont::monospaced(12, QFont::Normal)};
    for (const QFont& font : fonts)
        for (int round = 0; round < 2; ++round)
            for (const QString& text : figures)
                EXPECT_EQ(Draw::width(text, font), QFontMetricsF(font).horizontalAdvance(text))
                    << text.toStdString() << " in " << font.key().toStdString();
}

// A filled shape taller than a band has the pixels of one fillPath: a rounded bar in a colour
// and in a gradient, at one and two device pixels a point, inside a clip of its own.
TEST(Draw, FillPathInBandsIsOneFill)
{
    QLinearGradient gradient(0, 0, 300, 0);
    gradient.setColorAt(0, QColor(200, 40, 60, 77));
    gradient.setColorAt(1, QColor(200, 40, 60, 25));
    for (const double dpr : {1.0, 2.0})
        for (const QBrush& brush : {QBrush(QColor(255, 255, 255, 15)), QBrush(gradient)})
            for (const double height : {12.0, 34.0, 71.5}) {
                QPainterPath shape;
                shape.addRoundedRect(QRectF(3.25, 2.5, 287.4, height), 11, 11);
                QImage expected = clear({300, 80}, dpr), drawn = expected;
                for (QImage* image : {&expected, &drawn}) {
                    QPainter p(image);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setClipRect(QRect(0, 0, 250, 80));
                    if (image == &expected)
                        p.fillPath(shape, brush);
                    else
                        Draw::fillPath(p, shape, brush);
                }
                EXPECT_EQ(drawn, expected) << "height " << height << " ×" << dpr;
            }
}

// A rounded bar filled where a repaint falls has the pixels of the whole shape's fill there:
// long and short bars, ends off the pixel grid, one and two device pixels a point, and repaints
// of its middle, of either end, of both at once and of all of it. In a colour the pixels are the
// same; a gradient's colours follow where its spans start, so they may be a level off, as
// between any two repaints of one gradient.
TEST(Draw, FillRoundedHasTheShapesPixelsWhereItRepaints)
{
    QLinearGradient gradient(0, 0, 300, 0);
    gradient.setColorAt(0, QColor(90, 140, 250, 77));
    gradient.setColorAt(1, QColor(90, 140, 250, 25));
    const QRectF bars[] = {{0, 0, 287.4, 34}, {0, 4, 291.77, 34}, {3.5, 2, 120.2, 20},
                           {0, 0, 30.6, 34}, {0, 0, 15, 34}, {1.25, 0.5, 200.3, 33}};
    const QRegion repaints[] = {QRect(150, 0, 66, 40), QRect(270, 0, 30, 40), QRect(0, 0, 20, 40),
                                QRegion(0, 0, 12, 40) + QRect(200, 3, 90, 10),
                                QRect(0, 0, 300, 40)};
    // The largest difference of a channel between two pictures.
    const auto farthest = [](const QImage& a, const QImage& b) {
        int most = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q))});
            }
        return most;
    };
    int cases = 0, differ = 0;
    for (const double dpr : {1.0, 2.0})
        for (const QBrush& brush : {QBrush(QColor(255, 255, 255, 15)), QBrush(gradient)})
            for (const QRectF& bar : bars)
                for (const QRegion& repaint : repaints) {
                    const double radius = std::min({11.0, bar.width() / 2, bar.height() / 2});
                    QPainterPath shape;
                    shape.addRoundedRect(bar, radius, radius);
                    QImage expected = clear({300, 40}, dpr), drawn = expected;
                    for (QImage* image : {&expected, &drawn}) {
                        QPainter p(image);
                        p.setRenderHint(QPainter::Antialiasing);
                        p.setClipRegion(repaint);
                        if (image == &expected)
                            p.fillPath(shape, brush);
                        else
                            Draw::fillRounded(p, bar, radius, brush, repaint);
                    }
                    ++cases;
                    const int allowed = brush.gradient() ? 1 : 0;
                    if (const int off = farthest(drawn, expected); off > allowed) {
                        ++differ;
                        ADD_FAILURE() << (brush.gradient() ? "gradient" : "colour") << " bar "
                                      << bar.x() << "," << bar.y() << " " << bar.width() << "×"
                                      << bar.height() << ", repaint " << repaint.boundingRect().x()
                                      << "+" << repaint.boundingRect().width() << " ×" << dpr
                                      << ": " << off << " levels off";
                    }
                }
    EXPECT_EQ(differ, 0) << "of " << cases;
}

// A figure shrinks only as far as its floor, really fits when it says so (glyph widths do not
// scale exactly), and past the floor breaks at blanks, never before a sign alone and never
// losing a word.
TEST(Draw, FitShrinksToTheFloorThenWraps)
{
    const QFont font = ThemeFont::mono(24, QFont::Bold);
    const QString sum = u"1 445 ₽ + $12,50 + €9,99 + £7,49"_s;
    const double natural = Draw::width(sum, font);

    const Draw::Fit roomy = Draw::fit(sum, font, natural + 10, 0.6);
    EXPECT_EQ(roomy.lines, QList<QString>{sum});
    EXPECT_EQ(roomy.font, font);

    for (double share = 0.6; share < 1; share += 0.013) {
        const Draw::Fit shrunk = Draw::fit(sum, font, natural * share, 0.6);
        ASSERT_EQ(shrunk.lines, QList<QString>{sum}) << share;
        EXPECT_LE(Draw::width(sum, shrunk.font), natural * share + 0.5) << share;
        EXPECT_GE(shrunk.font.pointSizeF(), font.pointSizeF() * 0.6 - 1e-9) << share;
    }

    const Draw::Fit wrapped = Draw::fit(sum, font, natural * 0.45, 0.6);
    EXPECT_DOUBLE_EQ(wrapped.font.pointSizeF(), font.pointSizeF() * 0.6);
    EXPECT_EQ(wrapped.lines, (QList<QString>{u"1 445 ₽ + $12,50 +"_s, u"€9,99 + £7,49"_s}));

    // Narrower still: as many lines as it takes, each as wide as the room.
    const double room = natural * 0.25;
    const Draw::Fit narrow = Draw::fit(sum, font, room, 0.6);
    EXPECT_GT(narrow.lines.size(), 2);
    EXPECT_EQ(narrow.lines.join(u' '), sum);
    for (const QString& line : narrow.lines) {
        EXPECT_LE(Draw::width(line, narrow.font), room + 0.5) << line.toStdString();
        EXPECT_FALSE(line.startsWith(u'+') || line.startsWith(u'₽')) << line.toStdString();
    }
}
