#include "Sample.h"

#include "ui/PlainToolTip.h"
#include "ui/ThemeFont.h"
#include "ui/ThemeState.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

// A line break in a tip's text starts a new line, whichever form of it the text carries: the
// tip is a line taller than the same words on one line, as wide as its wider line, and draws
// text on both lines, in both looks. A long line still wraps.
TEST(ToolTips, BreakAtLineEnds)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        QWidget window;
        auto* target = new QWidget(&window);
        target->setGeometry(20, 20, 120, 30);
        window.resize(300, 200);
        window.show();
        const auto tipFor = [&](const QString& text) -> QWidget* {
            EXPECT_TRUE(ToolTips::show(target, text, target->mapToGlobal(QPoint(10, 10))));
            QApplication::processEvents();
            return ToolTips::shown();
        };
        const QFontMetricsF fm(ThemeFont::system(12));
        const QWidget* oneLine = tipFor(u"Станция не отвечает по ssh"_s);
        ASSERT_NE(oneLine, nullptr);
        const QSize one = oneLine->size();
        for (const QString& text :
             {u"Станция\nне отвечает по ssh"_s, u"Станция\r\nне отвечает по ssh"_s,
              u"Станция\rне отвечает по ssh"_s}) {
            const std::string trace =
                QString(text).replace(u'\r', u"\\r"_s).replace(u'\n', u"\\n"_s).toStdString();
            QWidget* tip = tipFor(text);
            ASSERT_NE(tip, nullptr) << trace;
            EXPECT_EQ(ToolTips::shownNow(), text) << trace;
            EXPECT_NEAR(tip->height() - one.height(), fm.height(), 1.5) << trace;
            EXPECT_NEAR(tip->width(), fm.horizontalAdvance(u"не отвечает по ssh"_s) + 20, 1.5)
                << trace;
            const QImage image = tip->grab().toImage();
            keep(image, u"tooltip-lines-"_s + toString(ThemeState::shared().mode()));
            // The text's light pixels in each half: the first line above the middle, the second
            // below it.
            const auto lightest = [&](int from, int to) {
                int most = 0;
                for (int y = from; y < to; ++y)
                    for (int x = 0; x < image.width(); ++x)
                        most = std::max(most, image.pixelColor(x, y).lightness());
                return most;
            };
            EXPECT_GT(lightest(3, image.height() / 2), 170) << trace;
            EXPECT_GT(lightest(image.height() / 2, image.height() - 3), 170) << trace;
        }
        // Past its widest a line wraps at a word, and a break still ends one.
        QWidget* tip = tipFor(QString(u"слово "_s).repeated(40) + u"\nконец"_s);
        ASSERT_NE(tip, nullptr);
        EXPECT_LE(tip->width(), 340 + 20 + 1);
        EXPECT_GT(tip->height(), 4 * fm.height());

        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&window, &key);
        EXPECT_EQ(ToolTips::shown(), nullptr);
    }
    useLook(AppTheme::graphite);
}
