// The Mac card's application rows repaint only what a new sample changed, and what stays on
// screen is what a fresh drawing shows.
#include "PageShots.h"
#include "support/OnScreen.h"

#include "tabs/MacCardParts.h"

#include <QPaintEvent>
#include <gtest/gtest.h>

#include <numeric>

using namespace Qt::StringLiterals;

TEST(AppRowRepaint, FiguresInTheirColumnsAndTheShareByHalfPixels)
{
    const struct {
        MacCardModel::App app;
        bool first;
        const char* step;
    } steps[] = {
        {{u"Safari"_s, u"6 процессов"_s, u"1,2 ГБ"_s, u"3,0 %"_s, 0.5}, false, "a row"},
        {{u"Safari"_s, u"6 процессов"_s, u"1,2 ГБ"_s, u"12,5 %"_s, 0.5}, false, "the CPU figure"},
        {{u"Safari"_s, u"6 процессов"_s, u"980 МБ"_s, u"12,5 %"_s, 0.5}, false, "the memory"},
        {{u"Safari"_s, u"6 процессов"_s, u"981 МБ"_s, u"1 %"_s, 0.5004},
         false,
         "a share moved a little"},
        {{u"Safari"_s, u"6 процессов"_s, u"1,4 ГБ"_s, u"1 %"_s, 0.71}, false, "a share moved"},
        {{u"Safari"_s, u"6 процессов"_s, u"1,4 ГБ"_s, u"1 %"_s, 0.66}, false, "and back a little"},
        {{u"Safari"_s, u"6 процессов"_s, u"1,4 ГБ"_s, u"2 %"_s, 0.18}, false, "under the name"},
        {{u"Safari"_s, u"6 процессов"_s, u"1,4 ГБ"_s, u"2 %"_s, 0.02}, false, "too short to round"},
        {{u"Safari"_s, u"6 процессов"_s, u"1,4 ГБ"_s, u"2 %"_s, 0.71}, false, "long again"},
        {{u"Safari"_s, u"6 процессов"_s, u"1,4 ГБ"_s, u"1 %"_s, 1}, true, "now the largest"},
        {{u"Xcode"_s, {}, u"2,1 ГБ"_s, u"40 %"_s, 1}, true, "another application"},
    };
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        PageShots::useLook(theme);
        auto* row = new AppRow;
        OnScreen shown(row, {560, 160});
        for (const auto& s : steps) {
            row->setModel(s.app, s.first);
            expectScreenAsFresh(shown, s.step);
        }

        // Small moves that add up to half a pixel are drawn where the share is: as a row that
        // shows the last sample alone.
        MacCardModel::App app = steps[2].app;
        row->setModel(app, false);
        const double step = 0.2 / (row->width() * row->devicePixelRatioF());
        for (int i = 0; i < 3; ++i) {
            app.share += step;
            row->setModel(app, false);
        }
        auto* alone = new AppRow;
        alone->setModel(app, false);
        OnScreen reference(alone, {560, 160});
        QPoint at;
        EXPECT_EQ(mostDifferent(shown.shown(), reference.shown(), &at), 0)
            << "at " << at.x() << "," << at.y();
    }
}

namespace {

// The region of each paint a widget receives.
class PaintRegions : public QObject {
public:
    QList<QRegion> regions;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

} // namespace

// A share that moves alone repaints the strip its bar's end moves through, not the row.
TEST(AppRowRepaint, AMovedShareRepaintsTheStripOfTheBarsEnd)
{
    PageShots::useLook(AppTheme::graphite);
    auto* row = new AppRow;
    MacCardModel::App app{u"Safari"_s, u"6 процессов"_s, u"1,2 ГБ"_s, u"3,0 %"_s, 0.5};
    row->setModel(app, false);
    OnScreen shown(row, {560, 160});
    PaintRegions paints;
    row->installEventFilter(&paints);
    app.share = 0.55;
    row->setModel(app, false);
    OnScreen::settle();
    ASSERT_FALSE(paints.regions.isEmpty());
    const QRect painted =
        std::accumulate(paints.regions.begin(), paints.regions.end(), QRegion()).boundingRect();
    const double w = row->width();
    EXPECT_LT(painted.width(), w / 4);
    EXPECT_LE(painted.left(), int(0.5 * w) - 11);
    EXPECT_GE(painted.right(), int(0.55 * w));
    expectScreenAsFresh(shown, "the strip alone");
}
