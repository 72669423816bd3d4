#pragma once

// A card holding a widget in a window of its own, for the tests of repaints: what the window
// shows is what the repaints after each change left in the backing store, not a fresh
// drawing, and expectScreenAsFresh compares the two.

#include "ui/Surfaces.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

struct OnScreen {
    QWidget window;
    Card* card = new Card;

    explicit OnScreen(QWidget* content, QSize size = {360, 420})
    {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 20, 20, 20);
        column->addWidget(card);
        card->body()->addWidget(content);
        card->body()->addStretch(1);
        window.resize(size);
        window.show();
        settle();
    }

    // Lets layouts, repaints and animations of up to `ms` run out.
    static void settle(int ms = 150)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QImage shown() const
    {
        return window.screen()->grabWindow(window.windowHandle()->winId()).toImage().convertToFormat(
            QImage::Format_RGB32);
    }
    QImage fresh() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// The largest difference of one channel between two pictures, and where it is.
inline int mostDifferent(const QImage& a, const QImage& b, QPoint* where)
{
    if (a.size() != b.size())
        return 255;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            if (d > most) {
                most = d;
                *where = {x, y};
            }
        }
    return most;
}

// After `settleMs` for the change to run out, and then as long as a busy machine takes to run
// the layouts and repaints it posted: nothing at rest repaints by itself, so what is still
// wrong after 10 s stays wrong.
inline void expectScreenAsFresh(OnScreen& screen, const char* step, int settleMs = 150)
{
    OnScreen::settle(settleMs);
    const QDeadlineTimer deadline(10000);
    QPoint at;
    int d = mostDifferent(screen.shown(), screen.fresh(), &at);
    while (d > 2 && !deadline.hasExpired()) {
        OnScreen::settle(50);
        d = mostDifferent(screen.shown(), screen.fresh(), &at);
    }
    EXPECT_LE(d, 2) << step << ": pixel " << at.x() << "," << at.y();
}
