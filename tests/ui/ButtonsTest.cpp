#include "Sample.h"

#include "support/TestSupport.h"
#include "ui/Buttons.h"
#include "ui/CopyButton.h"

#include <QApplication>
#include <QEnterEvent>

#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

void hoverOver(QWidget& w)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&w, &enter);
    QApplication::processEvents();
}

} // namespace

// A hovered graphite secondary button has the hover line for its border, not the hover line
// drawn over the resting edge.
TEST(ThemedButton, AHoveredSecondaryButtonsBorderIsTheHoverLineAlone)
{
    useLook(AppTheme::graphite);
    ThemedButton button(ThemedButton::Kind::secondary, u"Скопировать"_s);
    render(button, button.sizeHint());
    hoverOver(button);
    const QImage image = button.grab().toImage();
    const QColor border = image.pixelColor(0, image.height() / 2);
    // #232733 under rgb(255, 236, 238) at 0.15; with the resting edge under it as well the
    // border would read (83, 83, 93).
    EXPECT_LE(distance(border, QColor(68, 68, 79)), 3) << border.name().toStdString();
}

// A button that is turned off under the pointer is dimmed as one at rest is: the hover does not
// bring its label and border back to full strength.
TEST(ThemedButton, ADisabledButtonStaysDimmedUnderThePointer)
{
    useLook(AppTheme::graphite);
    const auto brightest = [](const QImage& image) {
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                most = std::max(most, image.pixelColor(x, y).lightness());
        return most;
    };
    ThemedButton resting(ThemedButton::Kind::secondary, u"Переключить"_s);
    resting.setEnabled(false);
    render(resting, resting.sizeHint());
    const int dimmed = brightest(resting.grab().toImage());

    ThemedButton button(ThemedButton::Kind::secondary, u"Переключить"_s);
    render(button, button.sizeHint());
    hoverOver(button);
    const int lit = brightest(button.grab().toImage());
    button.setEnabled(false);
    const int hoveredOff = brightest(button.grab().toImage());
    EXPECT_LT(dimmed, lit - 40);
    EXPECT_LE(hoveredOff, dimmed + 10) << lit;
}

// "Скопировано" comes in with the hover animation: right after the click the button still has
// the old label's width and goes over to the new one; under Reduce Motion it has it at once.
TEST(CopyButton, TheFeedbackComesAndGoesWithTheHoverAnimation)
{
    useLook(AppTheme::graphite);
    CopyButton button(u"all"_s, u"Скопировать все"_s);
    render(button, button.sizeHint());
    const int rest = button.sizeHint().width();

    button.setCopied(true);
    EXPECT_EQ(button.text(), u"Скопировано"_s);
    const int copied = button.sizeHint().width();
    EXPECT_LT(copied, rest);
    button.setCopied(false);
    EXPECT_EQ(button.sizeHint().width(), rest);

    Motion on;
    button.setCopied(true);
    EXPECT_EQ(button.text(), u"Скопировано"_s);
    EXPECT_EQ(button.sizeHint().width(), rest); // on its way from the old label
    EXPECT_TRUE(spinUntil([&] { return button.sizeHint().width() == copied; }));
    button.setCopied(false);
    EXPECT_TRUE(spinUntil([&] { return button.sizeHint().width() == rest; }));
}
