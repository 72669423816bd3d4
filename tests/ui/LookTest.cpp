/*
 * Checks what hangs on the chosen look: the animations, the theme menu with its stored preference,
 * the cross-fade between looks, and the fonts. The look and the preference are shared state, so a
 * test sets or removes them before it reads anything. Motion is reduced by default, and a Motion
 * object turns it on for as long as it lives.
 */
#include "Sample.h"

#include "platform/UserDefaults.h"
#include "ui/Animation.h"
#include "ui/Look.h"
#include "ui/ThemeFont.h"
#include "ui/ThemeState.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QMenu>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Animation, ByLookAndAbsentUnderReduceMotion)
{
    EXPECT_FALSE(themeAnimation().has_value()); // the tests run with motion reduced
    EXPECT_FALSE(hoverAnimation().has_value());
    EXPECT_FALSE(lookAnimation().has_value());
    Motion on;
    useLook(AppTheme::graphite);
    ASSERT_TRUE(themeAnimation().has_value());
    EXPECT_EQ(themeAnimation()->durationMs, 220);
    EXPECT_EQ(hoverAnimation()->durationMs, 140);
    useLook(AppTheme::classic);
    // The spring settles where it started for: 1 at the end, a hair over on the way.
    const QEasingCurve spring = themeAnimation()->curve;
    EXPECT_NEAR(spring.valueForProgress(1), 1, 1e-9);
    EXPECT_NEAR(spring.valueForProgress(0), 0, 1e-9);
    double most = 0;
    // Samples 101 points of the curve to find its peak; the overshoot must stay under one percent.
    for (int i = 0; i <= 100; ++i)
        most = std::max(most, spring.valueForProgress(i / 100.0));
    EXPECT_LT(most, 1.01);
    EXPECT_EQ(hoverAnimation()->durationMs, 140); // the same in both looks
}

TEST(Look, ThemeCommandsWriteThePreferenceAndMarkTheLook)
{
    QMenu view;
    addThemeCommands(&view);
    ASSERT_EQ(view.actions().size(), 2); // the submenu, then a separator
    EXPECT_TRUE(view.actions()[1]->isSeparator());
    QMenu* looks = view.actions()[0]->menu();
    ASSERT_NE(looks, nullptr);
    EXPECT_EQ(looks->title(), u"Оформление"_s);
    const QList<QAction*> items = looks->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), u"Графит"_s);
    EXPECT_EQ(items[1]->text(), u"Классика"_s);

    UserDefaults::shared().remove(u"theme"_s);
    EXPECT_TRUE(items[0]->isChecked()); // absent reads as graphite
    items[1]->trigger();
    EXPECT_EQ(UserDefaults::shared().value(u"theme"_s).toString(), u"classic"_s);
    EXPECT_EQ(ThemeState::shared().mode(), AppTheme::classic);
    EXPECT_TRUE(items[1]->isChecked());
    // The value is matched by exact case. An unknown one marks neither item, though the mode falls
    // back to graphite; an absent one marks the first item.
    UserDefaults::shared().setValue(u"theme"_s, u"Classic"_s);
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_EQ(ThemeState::shared().mode(), AppTheme::graphite);
}

TEST(Look, AnAnimatedChangeCrossFadesAGrabOfTheOldLook)
{
    useLook(AppTheme::graphite);
    QWidget window;
    render(window, {200, 100});
    crossFadeLookChanges(&window);
    // The fade is a child widget laid over the window, so one more child means one running fade.
    const auto before = window.findChildren<QWidget*>().size();
    {
        Motion on;
        useLook(AppTheme::classic);
    }
    EXPECT_EQ(window.findChildren<QWidget*>().size(), before + 1);
    // No events have run since, so the first fade is still there, and the count would reach two
    // more if this change faded as well.
    useLook(AppTheme::graphite); // reduced motion: no second fade
    EXPECT_EQ(window.findChildren<QWidget*>().size(), before + 1);
}

TEST(ThemeFont, RobotoWithDigitsOfOneWidth)
{
    EXPECT_EQ(ThemeFont::family(), u"Roboto"_s);
    for (QFont::Weight weight :
         {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold, QFont::Black}) {
        const QFontMetricsF fm(ThemeFont::mono(13, weight));
        const double one = fm.horizontalAdvance(u'0');
        for (QChar digit : u"123456789"_s)
            EXPECT_DOUBLE_EQ(fm.horizontalAdvance(digit), one) << int(weight);
    }
    // QFontInfo reports the font that was really found, so a missing Black weight would show up
    // here.
    EXPECT_EQ(QFontInfo(ThemeFont::display(15)).weight(), QFont::Black);
}
