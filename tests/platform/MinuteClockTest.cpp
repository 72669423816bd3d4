#include "platform/MinuteClock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>

#include <gtest/gtest.h>

TEST(MinuteClock, NextTurn)
{
    struct Case {
        std::time_t now;
        int second;
        int period;
        std::time_t turn;
    };
    const std::time_t m = 1'765'000'000 - 1'765'000'000 % 60; // a whole minute
    const QList<Case> cases = {
        {m, 0, 60, m + 60},      // at the turn itself: the next one
        {m + 59, 59, 60, m + 60}, // a second before
        {m + 17, 17, 60, m + 60},
        // A zone whose offset is not whole minutes turns on its own seconds.
        {m + 30, 10, 60, m + 80},
        // A leap second is the minute's last one.
        {m + 59, 60, 60, m + 60},
        {m + 7, 7, 5, m + 10},
        {m + 7, 7, 1, m + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now - m);
        EXPECT_EQ(MinuteClock::nextTurn(c.now, c.second, c.period), c.turn);
    }
}

// With whole seconds for minutes: each turn comes just after a whole second of the wall
// clock, once per second.
TEST(MinuteClock, TurnsOnTheWallClock)
{
    MinuteClock clock(nullptr, 1);
    QList<qint64> turns;
    QEventLoop loop;
    QObject::connect(&clock, &MinuteClock::turned, &loop, [&] {
        turns << QDateTime::currentMSecsSinceEpoch();
        if (turns.size() == 3)
            loop.quit();
    });
    QElapsedTimer waited;
    waited.start();
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(turns.size(), 3);
    EXPECT_LT(waited.elapsed(), 4000);
    for (qsizetype i = 0; i < turns.size(); ++i) {
        SCOPED_TRACE(i);
        // Late only by the time it takes to wake a busy test machine.
        EXPECT_LT(turns[i] % 1000, 500);
        if (i > 0) {
            EXPECT_EQ(turns[i] / 1000, turns[i - 1] / 1000 + 1);
        }
    }
}
