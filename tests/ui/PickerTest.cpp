#include "Sample.h"

#include "ui/Palette.h"
#include "ui/Picker.h"
#include "ui/Surfaces.h"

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
