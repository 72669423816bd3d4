/*
 * Drives the issue popover as a user would, by clicks and keys, and checks its rows, clipboard
 * reports, layout, scrolling and animation. The PopoverTest fixture builds the view over a fresh
 * store and shows it; a test then swaps the issue list or toggles rows and lets events settle
 * before it reads geometry. Rows are found by issue key, which is also what remembers that a row
 * is open. The counts, the height cap and the copy feedback are checked without a popover, the
 * last on a hand-driven clock. Several tests build the view twice, live and as a picture, to
 * compare the two layouts.
 */
#include "ui/ActiveIssuesPopover.h"

#include "Sample.h"
#include "health/IssueGuide.h"
#include "store/StoreFixture.h"
#include "support/SteppedAnimations.h"
#include "ui/CopyButton.h"
#include "ui/IssueRow.h"
#include "ui/ThinScrollView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The keys depend only on the index, so `bad(1)` made twice names the same issue, and a later
// `setIssues` is matched to the row already there. These issues carry no facts.
QList<Issue> bad(int n)
{
    QList<Issue> out;
    for (int i = 0; i < n; ++i)
        out << Issue{u"site.s%1.test"_s.arg(i), u"Сайт s%1.test не открывается"_s.arg(i), Level::bad, {}};
    return out;
}

QList<Issue> warnings(int n)
{
    QList<Issue> out;
    // `arg` replaces both %1 marks and leaves the last percent sign: i = 3 gives "Диск 3 заполнен
    // на 93%".
    for (int i = 0; i < n; ++i)
        out << Issue{u"vps.disk%1"_s.arg(i), u"Диск %1 заполнен на 9%1%"_s.arg(i), Level::warn, {u"факт %1"_s.arg(i)}};
    return out;
}

// Timers on a clock of the test's own: `advance` runs what falls due.
struct FakeClock {
    struct Pending {
        int due;
        std::function<void()> run;
    };
    int now = 0;
    QList<Pending> pending;

    CopyFeedback::Timer timer()
    {
        // The returned function holds a pointer to this clock, so the clock must outlive whatever
        // uses the timer; the test declares it before the feedback for that reason. The due time
        // is counted from `now` at the moment of the call.
        return [this](int ms, QObject*, std::function<void()> done) { pending.append({now + ms, std::move(done)}); };
    }
    // Takes a moment on the clock, not a step: 1000 and then 1600 moves 600 ms. The stable sort
    // runs timers due at the same moment in the order they were set.
    void advanceTo(int ms)
    {
        now = ms;
        std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.due < b.due; });
        while (!pending.isEmpty() && pending.first().due <= now)
            pending.takeFirst().run();
    }
};

class PopoverTest : public StoreTest {
protected:
    // Builds the store, then the view on it, at the height the view asks for. A test that calls
    // this a second time resets `view` first, so no view is alive while `make` sets up another
    // store. The returned reference dies with `view`.
    ActiveIssuesPopover& popover(const QList<Issue>& list, QSet<QString> expanded = {}, ViewEnv env = {})
    {
        Store& s = make();
        settle();
        view = std::make_unique<ActiveIssuesPopover>(s, [this] { ++closed; }, std::move(expanded), env, *defaults);
        view->setIssues(list);
        view->resize(ActiveIssuesPopover::width, view->heightForWidth(ActiveIssuesPopover::width));
        view->show();
        settle();
        return *view;
    }
    void TearDown() override
    {
        // The view was built on the store and the defaults, so it goes before the base class takes
        // those down.
        view.reset();
        StoreTest::TearDown();
    }

    std::unique_ptr<ActiveIssuesPopover> view;
    // Counts the view's requests to close; the callback does nothing else, so the popover stays up
    // for further checks.
    int closed = 0;
};

} // namespace

TEST(ActiveIssuesPopoverCounts, GroupsByLevelWithTheirNouns)
{
    using Counts = QList<ActiveIssuesPopover::Count>;
    // A level without issues gets no entry, so an empty list gives no counts rather than zeros.
    // The nouns follow Russian plurals: 21 takes the singular, 11 does not.
    EXPECT_EQ(ActiveIssuesPopover::counts({}), Counts{});
    EXPECT_EQ(ActiveIssuesPopover::counts(bad(2)), (Counts{{ColorRole::bad, u"2 критичных"_s}}));
    EXPECT_EQ(ActiveIssuesPopover::counts(bad(11)), (Counts{{ColorRole::bad, u"11 критичных"_s}}));
    EXPECT_EQ(ActiveIssuesPopover::counts(bad(21)), (Counts{{ColorRole::bad, u"21 критичная"_s}}));
    EXPECT_EQ(ActiveIssuesPopover::counts(bad(1) + warnings(3)),
              (Counts{{ColorRole::bad, u"1 критичная"_s}, {ColorRole::warn, u"3 предупреждения"_s}}));
    EXPECT_EQ(ActiveIssuesPopover::counts(warnings(5)), (Counts{{ColorRole::warn, u"5 предупреждений"_s}}));
}

TEST(ActiveIssuesPopoverCounts, TheListIsCappedAt520ExceptInPictures)
{
    // The arguments are the content's height, the room on screen and whether this is a picture.
    // Live, the smallest of content, room and 520 wins: 700 in a room of 400 gives 400. A picture
    // takes the whole content, even past its room.
    EXPECT_EQ(ActiveIssuesPopover::listHeight(300, 900, false), 300);
    EXPECT_EQ(ActiveIssuesPopover::listHeight(520, 900, false), 520);
    EXPECT_EQ(ActiveIssuesPopover::listHeight(521, 900, false), 520);
    EXPECT_EQ(ActiveIssuesPopover::listHeight(700, 400, false), 400);
    EXPECT_EQ(ActiveIssuesPopover::listHeight(1700, 400, true), 1700);
}

TEST(CopyFeedback, TheLastClickedButtonKeepsItsOwnTime)
{
    FakeClock clock;
    CopyFeedback feedback(clock.timer());
    int changes = 0;
    QObject::connect(&feedback, &CopyFeedback::changed, [&] { ++changes; });

    // Each copy shows for 1600 ms: A's reset falls due at 1600, and B's, copied at 1000, at 2600.
    feedback.copy(u"A"_s); // at 0 s
    EXPECT_TRUE(feedback.shows(u"A"_s));
    clock.advanceTo(1000);
    feedback.copy(u"B"_s); // at 1.0 s
    EXPECT_FALSE(feedback.shows(u"A"_s));
    EXPECT_TRUE(feedback.shows(u"B"_s));

    clock.advanceTo(1600); // A's reset finds B and leaves it
    EXPECT_EQ(feedback.copied(), u"B"_s);
    clock.advanceTo(2599);
    EXPECT_EQ(feedback.copied(), u"B"_s);
    clock.advanceTo(2600);
    EXPECT_EQ(feedback.copied(), std::nullopt);
    // A copied, B copied and B cleared. A's late reset changed nothing, so it must not signal.
    EXPECT_EQ(changes, 3);
}

TEST_F(PopoverTest, WithoutIssuesOnlyTheQuietLine)
{
    ActiveIssuesPopover& p = popover({});
    EXPECT_TRUE(p.copyAllButton()->isHidden());
    EXPECT_TRUE(p.rows().isEmpty());
    EXPECT_TRUE(p.scrollView()->isHidden());
}

TEST_F(PopoverTest, RowsFollowTheListAndOpenRowsOutliveTheirIssues)
{
    const QList<Issue> both = bad(1) + warnings(1);
    ActiveIssuesPopover& p = popover(both);
    ASSERT_EQ(p.rows().size(), 2);
    const QString key = both[1].key;
    IssueRow* row = p.row(key);
    row->header()->click();
    settle();
    EXPECT_TRUE(p.row(key)->model().open);
    EXPECT_FALSE(p.row(key)->body()->isHidden());
    EXPECT_TRUE(p.row(both[0].key)->body()->isHidden());

    // Drops the opened warning and keeps the first issue. The key has to stay among the expanded
    // ones although no row carries it now.
    p.setIssues(bad(1));
    EXPECT_EQ(p.rows().size(), 1);
    EXPECT_TRUE(p.expandedKeys().contains(key));

    p.setIssues(both);
    ASSERT_NE(p.row(key), nullptr);
    EXPECT_TRUE(p.row(key)->model().open) << "the same key comes back open";
    // A row that stayed is the same widget, so its hover and place survive a new list.
    EXPECT_EQ(p.row(both[0].key), p.rows()[0]);
}

TEST_F(PopoverTest, CopyButtonsPutReportsOnTheClipboardAndShowTheirFeedback)
{
    // With three issues the row's report and the full report are different texts. With one issue
    // they would be the same, and the feedback could not tell the two buttons apart.
    const QList<Issue> list = bad(1) + warnings(2);
    ActiveIssuesPopover& p = popover(list, {list[1].key});
    CopyButton* rowCopy = p.row(list[1].key)->copyButton();
    ASSERT_NE(rowCopy, nullptr);
    EXPECT_EQ(rowCopy->text(), u"Скопировать для Claude"_s);

    rowCopy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), IssueGuide::report({list[1]}));
    EXPECT_EQ(rowCopy->text(), u"Скопировано"_s);
    EXPECT_EQ(p.copyAllButton()->text(), u"Скопировать все"_s);

    p.copyAllButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), IssueGuide::report(list));
    EXPECT_EQ(p.copyAllButton()->text(), u"Скопировано"_s);
    // Only the latest copy is marked, so copying everything gives the row its usual label back at
    // once, without waiting for its time to run out.
    EXPECT_EQ(rowCopy->text(), u"Скопировать для Claude"_s);
}

TEST_F(PopoverTest, OpeningATabWritesItAndCloses)
{
    // Two keys, one that leads to a tab and one that does not: "vps.disk0" opens "servers", while
    // "config" has no tab. Both rows start open.
    const QList<Issue> list = warnings(1) + QList<Issue>{{u"config"_s, u"Не прочитан config.json"_s, Level::bad, {}}};
    ActiveIssuesPopover& p = popover(list, {list[0].key, u"config"_s});
    IssueRow* disk = p.row(list[0].key);
    ASSERT_NE(disk->openTabButton(), nullptr);
    EXPECT_EQ(disk->openTabButton()->text(), u"Открыть «Серверы»"_s);
    // No tab for the key, no button.
    EXPECT_EQ(p.row(u"config"_s)->openTabButton(), nullptr);

    disk->openTabButton()->click();
    // The popover does not switch the tab itself as far as this test sees: it writes the choice
    // into the defaults it was given and asks to be closed.
    EXPECT_EQ(defaults->value(u"dashboardTab"_s).toString(), u"servers"_s);
    EXPECT_EQ(closed, 1);
}

TEST_F(PopoverTest, ALongListScrollsLivePastTheCapAndGrowsInAPicture)
{
    const QList<Issue> list = warnings(40);
    ActiveIssuesPopover& live = popover(list);
    ASSERT_NE(live.scrollView()->area(), nullptr);
    EXPECT_EQ(live.scrollView()->height(), 520);
    settle();
    EXPECT_TRUE(live.scrollView()->currentThumb().has_value());

    view.reset();
    store.reset();
    ActiveIssuesPopover& picture = popover(list, {}, ViewEnv{true, true});
    EXPECT_EQ(picture.scrollView(), nullptr);
    // More than 40 px a row on average, over 1600 in all, which the 520 cap would never allow. A
    // picture has no scroll view, hence the null above.
    EXPECT_GT(picture.heightForWidth(ActiveIssuesPopover::width), 40 * 40);
}

// A name from outside, however long, leaves the issue list a list: open, its row holds a few
// lines more than a short name's (a 10,000-character name once made the picture 9,564 px tall).
TEST_F(PopoverTest, ALongNameFromOutsideKeepsItsRowShort)
{
    // Lays out one open issue as a picture and returns its height. The host goes into the key, the
    // title and the fact, so each place that shows it is put to the test. View and store are
    // dropped at the end so that the next call starts afresh.
    const auto height = [this](const QString& host) {
        const Issue site{u"site."_s + host, u"сайт "_s + host, Level::bad, {u"узел: "_s + host}};
        ActiveIssuesPopover& p = popover({site}, {site.key}, ViewEnv{true, true});
        const int h = p.heightForWidth(ActiveIssuesPopover::width);
        view.reset();
        store.reset();
        return h;
    };
    const int shortName = height(u"a.test"_s);
    // 10,005 characters without a space may add less than 200 px to the short name's height.
    EXPECT_LT(height(QString(10000, u'a') + u".test"_s), shortName + 200) << shortName;
}

// The picture lays an open row's buttons out as the live list does at the same width, and in
// the live list with its thumb a copy moves no row: the next click lands where it was aimed.
TEST_F(PopoverTest, ThePictureAndTheLiveListLayTheButtonsOutAlike)
{
    const QList<Issue> list = QList<Issue>{{u"router.r1"_s, u"Роутер r1 не отвечает"_s, Level::bad, {u"ping: 100%"_s}}} +
                              warnings(2);
    const QSet<QString> open = {list[0].key};
    struct Laid {
        int height;
        // Taken as the difference of two positions inside the row, so it does not depend on where
        // the row itself lies.
        QPoint openTab; // against the copy button
    };
    const auto laid = [&](ActiveIssuesPopover& p) {
        QList<Laid> out;
        for (IssueRow* r : p.rows())
            if (r->openTabButton())
                out << Laid{r->height(), r->openTabButton()->mapTo(r, QPoint()) - r->copyButton()->mapTo(r, QPoint())};
        return out;
    };
    // As the picture mode lays it out: at the height its laid-out content asks for.
    ActiveIssuesPopover& drawn = popover(list, open, ViewEnv{true, true});
    drawn.resize(ActiveIssuesPopover::width, drawn.heightForWidth(ActiveIssuesPopover::width));
    settle();
    const QList<Laid> picture = laid(drawn);
    view.reset();
    store.reset();
    ActiveIssuesPopover& live = popover(list, open);
    // The three rows must fit without scrolling here; the comparison with the picture is made
    // before any thumb appears.
    ASSERT_FALSE(live.scrollView()->currentThumb().has_value());
    const QList<Laid> shown = laid(live);
    ASSERT_EQ(shown.size(), picture.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].height, picture[i].height) << i;
        EXPECT_EQ(shown[i].openTab, picture[i].openTab) << i;
    }

    // Leaves the list less room than its rows need, which brings the thumb up.
    live.setListRoom(180);
    settle();
    ASSERT_TRUE(live.scrollView()->currentThumb().has_value());
    const QList<IssueRow*> rows = live.rows();
    // The places before the click. The button's label changes to a shorter one, and neither its
    // own row nor those below may shift because of it.
    QList<int> tops;
    for (IssueRow* r : rows)
        tops << r->y();
    rows[0]->copyButton()->click();
    settle();
    EXPECT_EQ(rows[0]->copyButton()->text(), u"Скопировано"_s);
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->y(), tops[i]) << i;
}

// «Проблемы» is read as a heading, by its text.
TEST_F(PopoverTest, TheTitleIsAHeading)
{
    ActiveIssuesPopover& p = popover(bad(1));
    // Qt keeps the interface in its own cache, so the test must not delete it.
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(p.title());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->role(), QAccessible::Heading);
    EXPECT_EQ(title->text(QAccessible::Name), u"Проблемы"_s);
}

// A row opens and closes with its height on the popover's curve (0.22 s), the rows below and
// the popover following it step by step; under Reduce Motion at once.
TEST_F(PopoverTest, ARowsHeightMovesWithTheAnimationAndJumpsUnderReduceMotion)
{
    const QList<Issue> list = bad(1) + warnings(2);
    // One width for all the measurements, so a change in height comes from the row opening and not
    // from text wrapping differently.
    const int w = ActiveIssuesPopover::width - 36;
    // The row's heights seen frame by frame until `done`, each once.
    auto heights = [](SteppedAnimations& frames, IssueRow* row, int w, std::function<bool()> done) {
        QList<int> seen;
        for (int frame = 0; !done() && frame < 200; ++frame) {
            frames.step();
            const int h = row->heightForWidth(w);
            if (seen.isEmpty() || seen.last() != h)
                seen << h;
        }
        return seen;
    };
    {
        // Both objects last only for this block. After it the same toggles must land at once.
        Motion motion;
        SteppedAnimations frames;
        ActiveIssuesPopover& p = popover(list);
        IssueRow* row = p.rows()[1];
        IssueRow* next = p.rows()[2];
        // A height here, which hides the fixture's `closed` counter.
        const int closed = row->heightForWidth(w);
        const int nextAt = next->mapTo(&p, QPoint()).y();
        p.toggle(row->issue().key);
        EXPECT_LT(row->openness(), 1) << "not open at once";
        const QList<int> opening = heights(frames, row, w, [row] { return row->openness() >= 1; });
        const int open = row->heightForWidth(w);
        EXPECT_GT(open, closed + 40);
        // Strictly between the two ends, so the final height, which `opening` also holds, does not
        // count as a step.
        std::size_t between = std::count_if(opening.begin(), opening.end(), [&](int h) { return h > closed && h < open; });
        EXPECT_GE(between, 3u) << "intermediate heights while opening";
        EXPECT_TRUE(std::is_sorted(opening.begin(), opening.end()));
        settle();
        EXPECT_GT(next->mapTo(&p, QPoint()).y(), nextAt + 40) << "the row below moved down";
        EXPECT_FALSE(row->body()->isHidden());

        p.toggle(row->issue().key);
        const QList<int> closing = heights(frames, row, w, [row] { return row->openness() <= 0; });
        between = std::count_if(closing.begin(), closing.end(), [&](int h) { return h > closed && h < open; });
        EXPECT_GE(between, 3u) << "intermediate heights while closing";
        // Sorted when read backwards means that the height never grew on the way down.
        EXPECT_TRUE(std::is_sorted(closing.rbegin(), closing.rend()));
        settle();
        EXPECT_EQ(row->heightForWidth(w), closed);
        EXPECT_TRUE(row->body()->isHidden()) << "a closed body leaves the Tab chain";
        EXPECT_EQ(next->mapTo(&p, QPoint()).y(), nextAt);
        // The view goes while the frame stepper it was animated with is still alive.
        view.reset();
    }
    // Reduce Motion: the whole height at once, both ways.
    ActiveIssuesPopover& p = popover(list);
    IssueRow* row = p.rows()[1];
    const int closed = row->heightForWidth(w);
    p.toggle(row->issue().key);
    // Read straight after the toggle, with no frame stepped and no events run.
    EXPECT_EQ(row->openness(), 1);
    EXPECT_GT(row->heightForWidth(w), closed + 40);
    p.toggle(row->issue().key);
    EXPECT_EQ(row->openness(), 0);
    EXPECT_EQ(row->heightForWidth(w), closed);
    EXPECT_TRUE(row->body()->isHidden());
}

// The list's scroll area takes no focus of its own, and the keyboard keeps the focused row in
// sight: ↓ to the last of 40 rows, ↑ back to the first, Tab down the chain.
TEST_F(PopoverTest, TheKeyboardScrollsTheListToTheFocusedRow)
{
    ActiveIssuesPopover& p = popover(warnings(40));
    p.activateWindow();
    // `focusWidget` is null unless one of the application's windows is active, so the keys would
    // have nowhere to go.
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.window()));
    settle();
    QScrollArea* area = p.scrollView()->area();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->focusPolicy(), Qt::NoFocus);
    // The whole row has to lie inside the viewport, measured in the viewport's coordinates; a row
    // cut off at an edge is not in sight.
    auto inSight = [area](QWidget* w) {
        const QRect at(w->mapTo(area->viewport(), QPoint()), w->size());
        return area->viewport()->rect().contains(at);
    };
    auto key = [](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, k, mods);
        // Looks up the focused widget for each press, since the press before may have moved the
        // focus. Settling lets the list scroll before the row's place is read.
        QApplication::sendEvent(QApplication::focusWidget(), &down);
        settle();
    };
    p.focusFirst();
    const QList<IssueRow*> rows = p.rows();
    ASSERT_EQ(QApplication::focusWidget(), rows[0]->header());
    for (int i = 1; i < rows.size(); ++i) {
        key(Qt::Key_Down);
        ASSERT_EQ(QApplication::focusWidget(), rows[i]->header()) << i;
        EXPECT_TRUE(inSight(rows[i])) << i;
    }
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
    key(Qt::Key_Down); // the last row stays
    EXPECT_EQ(QApplication::focusWidget(), rows.last()->header());
    // One press for each of the 39 steps back, which must also bring the scroll bar to its very
    // top.
    for (int i = 0; i < rows.size() - 1; ++i)
        key(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), rows[0]->header());
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    // Starts from the first row again. The rows are closed and their bodies hidden, so each Tab
    // goes from one header straight to the next.
    for (int i = 1; i < 15; ++i) {
        key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), rows[i]->header()) << i;
        EXPECT_TRUE(inSight(rows[i])) << i;
    }
}
