#include "Sample.h"

#include "ui/Palette.h"
#include "ui/Picker.h"
#include "ui/PlainToolTip.h"
#include "ui/Surfaces.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// On a card the picker is a dark field with light text in both looks, never the style's light
// button.
TEST(Picker, DrawnInTheLookOnACard)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        Card card(false, 22);
        auto* picker = new Picker;
        picker->addItem(u"Antigravity IDE"_s);
        picker->addItem(u"agy CLI"_s);
        card.body()->addWidget(picker, 0, Qt::AlignLeft);
        const QImage image = render(card, {300, 80});
        keep(image, u"picker-"_s + toString(theme));
        const QSize size = picker->size();
        EXPECT_EQ(size.height(), theme == AppTheme::graphite ? 30 : 26);
        const double dpr = image.devicePixelRatio();
        // The field left of the text: the secondary button's raised fill in graphite, the
        // flat bezel over the card in classic.
        const QColor field =
            image.pixelColor(picker->mapTo(&card, QPoint(6, size.height() / 2)) * dpr);
        EXPECT_LE(distance(field, theme == AppTheme::graphite ? QColor(0x1A, 0x1C, 0x23)
                                                              : QColor(0x28, 0x28, 0x28)),
                  4)
            << toString(theme).toStdString() << " " << field.name().toStdString();
        int lightest = 0, darkest = 255;
        for (int x = 2; x < size.width() - 2; ++x)
            for (int y = 2; y < size.height() - 2; ++y) {
                const int l =
                    image.pixelColor(picker->mapTo(&card, QPoint(x, y)) * dpr).lightness();
                lightest = std::max(lightest, l);
                darkest = std::min(darkest, l);
            }
        EXPECT_LT(darkest, 60) << toString(theme).toStdString();   // the field
        EXPECT_GT(lightest, 170) << toString(theme).toStdString(); // its text
    }
    useLook(AppTheme::graphite);
}

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void press(QWidget* w, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
}

// The look's popover surface of a grabbed window: clear outside its rounded corners, the
// popover fill inside them, and no trace of the style's square box or its accent.
void expectPopoverSurface(const QImage& image, const std::string& what)
{
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << what << ": the corner is round";
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0) << what;
    const QColor inside = image.pixelColor(int(2 * image.devicePixelRatio()), image.height() / 2);
    EXPECT_LE(distance(inside, Surfaces::popoverFill()), 3) << what << " " << inside.name().toStdString();
    // The hairline round it, a little lighter than the fill.
    const QColor edge = image.pixelColor(image.width() / 2, 0);
    EXPECT_GT(edge.alpha(), 0) << what;
}

} // namespace

// The open list is the look's popover: rounded, its fill and hairline, the chosen item checked,
// the row under the keys drawn as the look draws a selection and never in the accent; the keys
// move through it and choose.
TEST(Picker, TheListOpensOnThePopoverSurfaceAndChoosesByKeys)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        const std::string look = toString(theme).toStdString();
        useLook(theme);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* picker = new Picker;
        for (const QString& item : {u"Antigravity"_s, u"Antigravity IDE"_s, u"agy CLI"_s})
            picker->addItem(item);
        column->addWidget(picker, 0, Qt::AlignLeft | Qt::AlignTop);
        window.resize(320, 200);
        window.show();
        settle();
        int chosen = -1;
        QObject::connect(picker, &QComboBox::activated, [&](int i) { chosen = i; });

        picker->showPopup();
        settle();
        QWidget* list = picker->popupList();
        ASSERT_NE(list, nullptr) << look;
        EXPECT_GE(list->width(), picker->width());
        EXPECT_GE(list->mapToGlobal(QPoint()).y(), picker->mapToGlobal(QPoint(0, picker->height())).y());
        press(list, Qt::Key_Down);
        const QImage image = list->grab().toImage();
        keep(image, u"picker-list-"_s + toString(theme));
        expectPopoverSurface(image, look);
        // Rows of 28 inside a margin of 5: the second row is the highlighted one.
        const double dpr = image.devicePixelRatio();
        const QColor selected = image.pixelColor(QPoint(12, 5 + 28 + 14) * dpr);
        const QColor plain = image.pixelColor(QPoint(12, 5 + 2 * 28 + 14) * dpr);
        EXPECT_LE(distance(plain, Surfaces::popoverFill()), 3) << look;
        EXPECT_GT(selected.lightness(), plain.lightness()) << look;
        EXPECT_GT(distance(selected, Palette::accent()), 80) << look << " " << selected.name().toStdString();

        press(list, Qt::Key_Down);
        press(list, Qt::Key_Return);
        settle();
        EXPECT_EQ(picker->popupList(), nullptr) << look;
        EXPECT_EQ(picker->currentIndex(), 2) << look;
        EXPECT_EQ(chosen, 2) << look;

        picker->showPopup();
        settle();
        ASSERT_NE(picker->popupList(), nullptr);
        press(picker->popupList(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(picker->popupList(), nullptr) << look;
        EXPECT_EQ(picker->currentIndex(), 2) << look;
    }
    useLook(AppTheme::graphite);
}

// A tooltip is drawn on the same surface in both looks, its text plain even when it was given
// in the escaped form, and a press sends it away.
TEST(ToolTips, DrawnOnThePopoverSurface)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        const std::string look = toString(theme).toStdString();
        useLook(theme);
        QWidget window;
        auto* target = new QWidget(&window);
        target->setGeometry(20, 20, 120, 30);
        target->setToolTip(plainToolTip(u"Станция <не отвечает> по ssh"_s));
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        settle();
        QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), target->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(target, &help);
        settle();
        QWidget* tip = ToolTips::shown();
        ASSERT_NE(tip, nullptr) << look;
        EXPECT_TRUE(help.isAccepted());
        EXPECT_EQ(ToolTips::shownText(target->toolTip()), u"Станция <не отвечает> по ssh"_s);
        const QImage image = tip->grab().toImage();
        keep(image, u"tooltip-"_s + toString(theme));
        expectPopoverSurface(image, look);
        int lightest = 0;
        for (int x = 0; x < image.width(); ++x)
            lightest = std::max(lightest, image.pixelColor(x, image.height() / 2).lightness());
        EXPECT_GT(lightest, 170) << look << ": its text";

        QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &click);
        settle();
        EXPECT_EQ(ToolTips::shown(), nullptr) << look;
    }
    useLook(AppTheme::graphite);
}
