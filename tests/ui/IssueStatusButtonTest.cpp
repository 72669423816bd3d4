#include "ui/IssueStatusButton.h"

#include "Sample.h"
#include "health/IssueGuide.h"
#include "store/StoreFixture.h"
#include "ui/ActiveIssuesPopover.h"
#include "ui/IssueCopyMenu.h"
#include "ui/IssueRow.h"
#include "ui/Palette.h"
#include "ui/Surfaces.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QList<Issue> issues(int bad, int warn)
{
    QList<Issue> out;
    for (int i = 0; i < bad; ++i)
        out << Issue{u"site.bad%1.test"_s.arg(i), u"Сайт %1 не открывается"_s.arg(i), Level::bad, {}};
    for (int i = 0; i < warn; ++i)
        out << Issue{u"vpn.node%1"_s.arg(i), u"Узел %1 медленный"_s.arg(i), Level::warn, {}};
    return out;
}

class IssuePillTest : public StoreTest {};

} // namespace

TEST(IssueStatusButton, BadgeNounAndAccessibilityByCount)
{
    struct Case {
        int bad, warn;
        QString badge;
        double padding;
        ColorRole role;
        QString text;
        QString accessible;
    };
    const Case cases[] = {
        {0, 1, u"1"_s, 0, ColorRole::warn, u"предупреждение"_s, u"1 проблема"_s},
        {1, 4, u"5"_s, 0, ColorRole::bad, u"проблем"_s, u"5 проблем"_s},
        {2, 0, u"2"_s, 0, ColorRole::bad, u"проблемы"_s, u"2 проблемы"_s},
        {0, 12, u"12"_s, 4, ColorRole::warn, u"предупреждений"_s, u"12 проблем"_s},
        {0, 21, u"21"_s, 4, ColorRole::warn, u"предупреждение"_s, u"21 проблема"_s},
        {0, 22, u"22"_s, 4, ColorRole::warn, u"предупреждения"_s, u"22 проблемы"_s},
        {1, 110, u"111"_s, 4, ColorRole::bad, u"проблем"_s, u"111 проблем"_s},
        {0, 111, u"111"_s, 4, ColorRole::warn, u"предупреждений"_s, u"111 проблем"_s},
    };
    for (const Case& c : cases) {
        const IssueStatusButton::Model m = IssueStatusButton::build(issues(c.bad, c.warn));
        const std::string what = std::to_string(c.bad) + " bad, " + std::to_string(c.warn) + " warn";
        EXPECT_EQ(m.badge, c.badge) << what;
        EXPECT_EQ(m.badgePadding, c.padding) << what;
        EXPECT_EQ(m.badgeRole, c.role) << what;
        EXPECT_EQ(m.text, c.text) << what;
        EXPECT_EQ(m.textTint.role, ColorRole::text) << what;
        EXPECT_EQ(m.leadingPadding, 9) << what;
        EXPECT_EQ(m.accessibleName, c.accessible) << what;
    }

    const IssueStatusButton::Model none = IssueStatusButton::build({});
    EXPECT_TRUE(none.badge.isEmpty());
    EXPECT_EQ(none.text, u"Всё в порядке"_s);
    EXPECT_EQ(none.textTint.role, ColorRole::secondary);
    EXPECT_EQ(none.leadingPadding, 14);
    EXPECT_EQ(none.accessibleName, u"Проблем нет"_s);
}

TEST(IssueCopyMenu, ItemsByNumberOfIssues)
{
    EXPECT_TRUE(IssueCopyMenu::items({}).isEmpty());

    // One issue: its line, not a report.
    const QList<Issue> one = issues(0, 1);
    EXPECT_EQ(IssueCopyMenu::items(one), (QList<IssueCopyMenu::Item>{{u"Скопировать"_s, one[0].text}}));

    const QList<Issue> three = issues(1, 2);
    const QList<IssueCopyMenu::Item> items = IssueCopyMenu::items(three);
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0], (IssueCopyMenu::Item{u"Скопировать все для Claude"_s, IssueGuide::report(three)}));
    EXPECT_TRUE(items[1].separator);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[2 + i], (IssueCopyMenu::Item{u"Скопировать: "_s + three[i].text, three[i].text}));
}

TEST(IssueCopyMenu, LongTextsAreCutByUserPerceivedCharacters)
{
    const QString sixty = QString(60, u'ж');
    EXPECT_EQ(IssueCopyMenu::cut(sixty), sixty);
    EXPECT_EQ(IssueCopyMenu::cut(sixty + u'ж'), QString(59, u'ж') + u'…');

    // "е" with a combining accent is one character in two code units; a flag is one in four.
    const QString accented = u"е\u0301"_s;
    QString sixtyAccented;
    for (int i = 0; i < 60; ++i)
        sixtyAccented += accented;
    EXPECT_EQ(IssueCopyMenu::cut(sixtyAccented), sixtyAccented);
    EXPECT_EQ(IssueCopyMenu::cut(sixtyAccented + accented), sixtyAccented.left(2 * 59) + u'…');
    const QString flag = u"\U0001F1F7\U0001F1FA"_s;
    EXPECT_EQ(IssueCopyMenu::cut(QString(58, u'a') + flag + flag + flag), QString(58, u'a') + flag + u'…');

    // The menu title carries the cut text; the item copies the whole line.
    const Issue longOne{u"vpn.a"_s, QString(61, u'я'), Level::warn, {}};
    const QList<IssueCopyMenu::Item> items = IssueCopyMenu::items({longOne, issues(0, 1)[0]});
    EXPECT_EQ(items[2].title, u"Скопировать: "_s + QString(59, u'я') + u'…');
    EXPECT_EQ(items[2].copies, longOne.text);
}

TEST(IssueCopyMenu, AnItemClearsTheClipboardAndPutsItsText)
{
    QGuiApplication::clipboard()->setText(u"старое"_s);
    QMenu menu;
    IssueCopyMenu::fill(&menu, {{u"A & B"_s, u"текст А"_s}, {{}, {}, true}, {u"Б"_s, u"текст Б"_s}});
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[0]->text(), u"A && B"_s); // no shortcut letter from outside text
    actions[2]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"текст Б"_s);
}

TEST_F(IssuePillTest, TheIssuePillOpensAndClosesItsPopoverFreshEachTime)
{
    Store& s = make();
    s.loadDemo();
    settle();
    ASSERT_FALSE(s.issues().isEmpty());

    IssueStatusButton pill(s, *defaults);
    pill.show();
    EXPECT_EQ(pill.model(), IssueStatusButton::build(s.issues()));
    EXPECT_EQ(pill.accessibleName(), IssueStatusButton::build(s.issues()).accessibleName);
    EXPECT_EQ(pill.toolTip(), u"Показать текущие проблемы"_s);

    pill.click();
    settle();
    ASSERT_TRUE(pill.isPresented());
    ActiveIssuesPopover* popover = pill.popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->shownIssues(), s.issues());
    EXPECT_TRUE(popover->expandedKeys().isEmpty());
    popover->toggle(s.issues()[0].key);
    EXPECT_TRUE(popover->row(s.issues()[0].key)->model().open);

    pill.click();
    settle();
    EXPECT_FALSE(pill.isPresented());
    EXPECT_EQ(pill.popover(), nullptr);

    pill.click();
    settle();
    ASSERT_TRUE(pill.isPresented());
    EXPECT_TRUE(pill.popover()->expandedKeys().isEmpty()) << "each opening starts with all rows closed";
    EXPECT_FALSE(pill.popover()->row(s.issues()[0].key)->model().open);

    // Closed by the toolkit (a click outside): closed at once, and the next click opens it.
    pill.popover()->window()->close();
    EXPECT_FALSE(pill.isPresented());
    pill.click();
    EXPECT_TRUE(pill.isPresented());
    settle();
    pill.setPresented(false);
    settle();
}

// A secondary click opens the copy menu under the pill, as its popover opens, not over it at
// the pointer; the menu is drawn in the look in both looks.
TEST_F(IssuePillTest, TheCopyMenuOpensUnderThePillInTheLook)
{
    Store& s = make();
    s.loadDemo();
    settle();
    ASSERT_GE(s.issues().size(), 2);
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        const std::string look = toString(theme).toStdString();
        useLook(theme);
        QWidget window;
        auto* pill = new IssueStatusButton(s, *defaults, &window);
        pill->move(40, 40);
        window.resize(600, 400);
        window.show();
        settle();

        QRect opened;
        QImage picture;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            opened = menu->geometry();
            menu->setActiveAction(menu->actions().at(0));
            QApplication::processEvents();
            picture = menu->grab().toImage();
            menu->close();
        });
        const QPoint at = pill->rect().center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, pill->mapToGlobal(at));
        QApplication::sendEvent(pill, &click);
        ASSERT_FALSE(picture.isNull()) << look;
        keep(picture, u"copy-menu-"_s + toString(theme));

        const QRect under(pill->mapToGlobal(QPoint()), pill->size());
        EXPECT_FALSE(opened.intersects(under)) << look;
        EXPECT_EQ(opened.top(), under.bottom() + 1 + 2) << look;
        EXPECT_EQ(opened.left(), under.left()) << look;
        expectPopoverSurface(picture, look);
        const QColor lit = picture.pixelColor(QPoint(8, 5 + 14) * picture.devicePixelRatio());
        EXPECT_GT(lit.lightness(), Surfaces::popoverFill().lightness()) << look;
        EXPECT_GT(distance(lit, Palette::accent()), 80) << look << " " << lit.name().toStdString();
    }
    useLook(AppTheme::graphite);
}
