#include "Sample.h"

#include "support/TestSupport.h"
#include "ui/Buttons.h"
#include "ui/CopyButton.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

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

// A copy button is as wide as its wider label, title or "Скопировано", before, during and
// after its feedback, in both looks: standing at the end of a line, its edges stay under the
// pointer. The labels still cross-fade with the hover animation.
TEST(CopyButton, KeepsTheWidthOfItsWidestLabelAcrossTheFeedback)
{
    Motion on;
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic})
        for (const QString& title : {u"Скопировать все"_s, u"Копия"_s}) {
            useLook(theme);
            const std::string trace = toString(theme).toStdString() + " " + title.toStdString();
            QWidget window;
            auto* line = new QHBoxLayout(&window);
            line->addStretch(1);
            auto* button = new CopyButton(u"all"_s, title);
            line->addWidget(button);
            window.resize(400, 60);
            window.show();
            QApplication::processEvents();
            const QRect before = button->geometry();
            EXPECT_EQ(before.width(),
                      std::max(button->sizeFor(title, u"doc.on.doc"_s).width(),
                               button->sizeFor(u"Скопировано"_s, u"checkmark"_s).width()))
                << trace;
            for (const bool copied : {true, false}) {
                button->setCopied(copied);
                EXPECT_EQ(button->text(), copied ? u"Скопировано"_s : title) << trace;
                // Every frame of the cross-fade, and after it.
                QElapsedTimer t;
                t.start();
                while (t.elapsed() < 400) {
                    QApplication::processEvents();
                    ASSERT_EQ(button->geometry(), before)
                        << trace << " at " << t.elapsed() << " ms";
                }
            }
        }
    useLook(AppTheme::graphite);
}

namespace {

// A button that paints its own label, as an account's disclosure header does.
class Disclosure : public PlainButton {
protected:
    void paintLabel(QPainter&, const QRectF&) override {}
};

} // namespace

// The look's buttons read as push buttons that a reader presses, in words, and say they are
// showing only while their view shows them; a check button toggles and says its state.
TEST(ThemedButton, AReaderPressesItWhereItShows)
{
    QWidget window;
    window.resize(300, 120);
    auto* area = new QScrollArea(&window);
    area->setGeometry(0, 0, 300, 120);
    auto* column = new QWidget;
    auto* lines = new QVBoxLayout(column);
    auto* first = new ThemedButton(ThemedButton::Kind::secondary, u"Обновить список"_s);
    lines->addWidget(first);
    lines->addSpacing(400);
    auto* last = new CopyButton(u"all"_s, u"Скопировать · всё"_s);
    lines->addWidget(last);
    auto* check = new Disclosure;
    check->setCheckable(true);
    check->setAccessibleName(u"hello@example.org"_s);
    lines->addWidget(check);
    area->setWidget(column);
    window.show();

    int presses = 0;
    QObject::connect(first, &QAbstractButton::clicked, [&] { ++presses; });
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(first);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), u"Обновить список"_s);
    EXPECT_FALSE(a->state().offscreen);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);
    QAccessibleInterface* b = QAccessible::queryAccessibleInterface(last);
    EXPECT_EQ(b->text(QAccessible::Name), u"Скопировать, всё"_s);
    EXPECT_TRUE(b->state().offscreen);
    QAccessibleInterface* c = QAccessible::queryAccessibleInterface(check);
    EXPECT_TRUE(c->state().checkable);
    EXPECT_TRUE(
        c->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    c->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(c->state().checked);

    area->ensureWidgetVisible(last);
    EXPECT_FALSE(b->state().offscreen);
    EXPECT_TRUE(a->state().offscreen);
}
