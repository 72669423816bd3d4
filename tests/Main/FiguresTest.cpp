// Texts at every window size: a figure is never cut and loses no part, and a text that is cut
// anywhere shows itself whole when hovered.

#include "DenseData.h"
#include "Main/DashboardPages.h"
#include "ViewStoreTest.h"
#include "tabs/SubsTexts.h"
#include "collectors/Money.h"
#include "ui/Draw.h"
#include "ui/Label.h"
#include "ui/PlainToolTip.h"
#include "ui/StatTile.h"
#include "ui/ThemeState.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

StatTile* tileTitled(QWidget* root, const QString& title)
{
    // StatTile has no meta-object of its own, so findChildren would not tell it apart.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* tile = dynamic_cast<StatTile*>(w); tile && tile->model().title == title)
            return tile;
    return nullptr;
}

class Figures : public ViewStoreTest {
protected:
    // config.json with one monthly subscription in each of the first `currencies` currencies.
    void writeSubscriptions(int currencies)
    {
        const char* amounts[] = {"1 445 ₽", "$12.50", "€9.99", "£7.49", "3 200 ₸"};
        QJsonArray subs;
        for (int k = 0; k < currencies; ++k)
            subs.append(QJsonObject{{u"name"_s, u"Подписка %1"_s.arg(k + 1)},
                                    {u"day"_s, 3 + k},
                                    {u"amount"_s, QString::fromUtf8(amounts[k])}});
        home.write(u"Library/Application Support/Pelorix/config.json"_s,
                   QJsonDocument(QJsonObject{{u"vps"_s, QJsonObject{{u"name"_s, u"VPS"_s},
                                                                 {u"ssh"_s, u"root@vps.test"_s},
                                                                 {u"key"_s, u"~/.ssh/id"_s},
                                                                 {u"snapshot"_s, u"/srv/s.json"_s}}},
                                             {u"sites"_s, QJsonArray()},
                                             {u"vpn"_s, QJsonArray()},
                                             {u"subscriptions"_s, subs}})
                       .toJson());
    }

    DashboardView::Options options(Store& s, DashboardTab tab)
    {
        DashboardView::Options o;
        o.pages = dashboardPages(s);
        o.pinnedTab = tab;
        o.defaults = defaults.get();
        return o;
    }
};

} // namespace

// "В месяц" with one to five currencies, at every window width from 980 to 2560: the figure
// reads whole, every line of it fits its tile, and the tile is as high as its lines need.
TEST_F(Figures, MonthlyTotalIsWholeAtEveryWindowWidth)
{
    Store& s = make();
    QStringList faults;
    for (AppTheme look : {AppTheme::graphite, AppTheme::classic}) {
        ThemeState::shared().setMode(look);
        DashboardView view(s, options(s, DashboardTab::subs));
        view.setAttribute(Qt::WA_DontShowOnScreen);
        // Laid out, not painted: the lines are what is checked.
        view.setUpdatesEnabled(false);
        view.resize(980, 720);
        view.show();
        for (int currencies = 1; currencies <= 5; ++currencies) {
            writeSubscriptions(currencies);
            s.reloadConfig();
            ASSERT_FALSE(s.configError()) << s.configError()->toStdString();
            settle();
            const QString whole = monthlyTotalsText(Money::monthlyTotals(s.subs()));
            ASSERT_EQ(whole.count(u" + "_s), currencies - 1) << whole.toStdString();
            for (int width = 980; width <= 2560; width += 10) {
                view.resize(width, 720);
                layOut();
                StatTile* tile = tileTitled(view.page(), u"В месяц"_s);
                ASSERT_TRUE(tile);
                const QString where =
                    u"%1, %2 currencies, %3 wide: "_s.arg(toString(look)).arg(currencies).arg(width);
                const Draw::Fit fit = tile->figure();
                if (fit.lines.join(u' ') != whole)
                    faults << where + fit.lines.join(u" / "_s);
                for (const QString& line : fit.lines)
                    if (Draw::width(line, fit.font) > tile->width() - 28 + 0.5)
                        faults << where + u"a line wider than the tile: "_s + line;
                if (tile->height() < tile->heightForWidth(tile->width()))
                    faults << where + u"the tile is %1 high of %2"_s.arg(tile->height()).arg(
                                          tile->heightForWidth(tile->width()));
            }
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults, the first ones:\n"
                                  << faults.mid(0, 30).join(u'\n').toStdString();
}

// Every page at 980 × 720 with a busy owner's data, in both looks: each text drawn cut
// shows its whole text as a tooltip over the place it was cut, and no label is cut without.
TEST_F(Figures, EveryCutTextShowsWholeWhenHovered)
{
    Store& s = make();
    DenseData::write(home);
    s.reloadConfig();
    ASSERT_FALSE(s.configError()) << s.configError()->toStdString();
    DenseData::apply(s);
    settle();
    QStringList faults;
    int checked = 0;
    for (AppTheme look : {AppTheme::graphite, AppTheme::classic}) {
        ThemeState::shared().setMode(look);
        for (DashboardTab tab : allDashboardTabs()) {
            DashboardView view(s, options(s, tab));
            view.setAttribute(Qt::WA_DontShowOnScreen);
            view.resize(980, 720);
            view.show();
            layOut();
            settle();
            view.grab();
            const QString where = toString(look) + u' ' + toString(tab) + u": "_s;
            for (QWidget* w : view.findChildren<QWidget*>()) {
                if (!w->isVisible() || w->visibleRegion().isEmpty())
                    continue;
                // A one-line label wider than its room is cut and must say so.
                if (auto* label = dynamic_cast<Label*>(w);
                    label && !label->hasHeightForWidth() && !label->text().isEmpty() &&
                    QFontMetricsF(label->font()).horizontalAdvance(label->text()) >
                        label->width() + 0.5) {
                    const QList<Draw::Cut> cuts = Draw::cuts(label);
                    if (std::ranges::none_of(cuts, [&](const Draw::Cut& c) {
                            return c.text == label->text();
                        }))
                        faults << where + u"no tooltip for the cut label "_s + label->text();
                }
                for (const Draw::Cut& cut : Draw::cuts(w)) {
                    const QPoint at = cut.box.center().toPoint();
                    QHelpEvent hover(QEvent::ToolTip, at, w->mapToGlobal(at));
                    QApplication::sendEvent(w, &hover);
                    // The look's tip where it is installed, else the stock one.
                    const QString shows = ToolTips::shown()
                                              ? ToolTips::shownNow()
                                              : ToolTips::shownText(QToolTip::text());
                    if (shows != cut.text)
                        faults << where + u"hovering the cut "_s + cut.text + u" shows "_s + shows;
                    QToolTip::hideText();
                    QEvent leave(QEvent::Leave);
                    QApplication::sendEvent(w, &leave);
                    ++checked;
                }
            }
        }
    }
    ThemeState::shared().setMode(AppTheme::graphite);
    EXPECT_GT(checked, 0);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults, the first ones:\n"
                                  << faults.mid(0, 30).join(u'\n').toStdString();
}
