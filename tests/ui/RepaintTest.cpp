#include "Sample.h"
#include "support/TestSupport.h"

#include "ui/GroupedList.h"
#include "ui/Meter.h"
#include "ui/Surfaces.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A card holding `content` in a window of its own: what the window shows is what the
// repaints after each change left in the backing store, not a fresh drawing.
struct Shown {
    QWidget window;
    Card* card = new Card;

    explicit Shown(QWidget* content)
    {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 20, 20, 20);
        column->addWidget(card);
        card->body()->addWidget(content);
        card->body()->addStretch(1);
        window.resize(360, 420);
        window.show();
        settle();
    }

    // Lets layouts and repaints run until nothing is left to do.
    static void settle()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 150)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QImage onScreen() const
    {
        return window.screen()->grabWindow(window.windowHandle()->winId()).toImage().convertToFormat(
            QImage::Format_RGB32);
    }
    QImage fresh() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

int mostDifferent(const QImage& a, const QImage& b, QPoint* where)
{
    if (a.size() != b.size())
        return 255;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (const int d = distance(a.pixelColor(x, y), b.pixelColor(x, y)); d > most) {
                most = d;
                *where = {x, y};
            }
    return most;
}

void expectScreenAsFresh(Shown& shown, const char* step)
{
    Shown::settle();
    QPoint at;
    const int d = mostDifferent(shown.onScreen(), shown.fresh(), &at);
    EXPECT_LE(d, 2) << step << ": pixel " << at.x() << "," << at.y();
}

ListRow::Model row(const QString& title, bool twoLines = false)
{
    return ListRow::build(Level::ok, title, twoLines ? std::optional(u"вторая строка"_s) : std::nullopt,
                          u"1"_s);
}

} // namespace

// Rows that grow, move, change places or go leave the list as a fresh drawing of it would
// look, hairlines between the rows included.
TEST(Repaint, GroupedListAfterEachChange)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        auto* list = new GroupedList(u"Пусто"_s);
        Shown shown(list);
        list->setListRows({{u"a"_s, row(u"a"_s)}, {u"b"_s, row(u"b"_s)}, {u"c"_s, row(u"c"_s)}});
        expectScreenAsFresh(shown, "three rows");
        list->setListRows(
            {{u"a"_s, row(u"a"_s, true)}, {u"b"_s, row(u"b"_s)}, {u"c"_s, row(u"c"_s)}});
        expectScreenAsFresh(shown, "the first row grew");
        list->setListRows(
            {{u"c"_s, row(u"c"_s)}, {u"a"_s, row(u"a"_s, true)}, {u"b"_s, row(u"b"_s)}});
        expectScreenAsFresh(shown, "the last row moved to the top");
        list->setListRows({{u"c"_s, row(u"c"_s)}, {u"b"_s, row(u"b"_s)}});
        expectScreenAsFresh(shown, "a row left");
        list->setListRows({});
        expectScreenAsFresh(shown, "no rows");
    }
}

// A meter's bar moving redraws the bar alone, and leaves the card as a fresh drawing would.
TEST(Repaint, MeterBarSteps)
{
    qputenv("PELORIX_REDUCE_MOTION", "0");
    useLook(AppTheme::graphite);
    auto* meter = new Meter;
    meter->setModel(Meter::build(u"Память"_s, 0.2, u"20%"_s, 0.85));
    Shown shown(meter);
    for (const double value : {0.7, 0.95, 0.1}) {
        meter->setModel(Meter::build(u"Память"_s, value, u"%1%"_s.arg(value * 100), 0.85));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 700)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        expectScreenAsFresh(shown, "after the animation");
    }
    qputenv("PELORIX_REDUCE_MOTION", "1");
}
