#include "Sample.h"

#include "ui/SplitColumns.h"
#include "ui/Surfaces.h"

#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Paint = std::function<void(QPainter&, const QRect& dirty)>;

// The largest channel difference between two pictures of one size, and where it is.
struct Difference {
    int most = 0;
    QPoint at;
};

Difference compare(const QImage& a, const QImage& b, QRect within)
{
    Difference d;
    const double dpr = a.devicePixelRatio();
    within = QRect(within.topLeft() * dpr, within.size() * dpr);
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const int e = distance(a.pixelColor(x, y), b.pixelColor(x, y));
            if (e > d.most)
                d = {e, {x, y}};
        }
    return d;
}

// A pattern behind, so that a piece left out or put in the wrong place shows. Each paint
// starts from it, as each repaint of a widget starts from its parent's painting.
void background(QPainter& p, QSize size)
{
    p.fillRect(QRect(QPoint(), size), Qt::black);
    for (int y = 0; y < size.height(); y += 7)
        p.fillRect(QRect(0, y, size.width(), 4), QColor(0x30, 0x60, 0x90));
}

QImage canvas(QSize size, double dpr)
{
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// Inside, across the rim, over each corner, a full-height strip and all of it; together they
// cover the whole surface, some parts more than once.
QList<QRect> piecesOf(QRect r)
{
    const int w = r.width(), h = r.height();
    return {QRect(r.left() + w / 3, r.top() + h / 3, w / 4, h / 5),
            QRect(r.left(), r.top() + h / 2 - 10, w, 20),
            QRect(r.left(), r.top(), w / 2, h / 2),
            QRect(r.left() + w / 2, r.top(), w - w / 2, h / 2),
            QRect(r.left(), r.top() + h / 2, w / 2, h - h / 2),
            QRect(r.left() + w / 2, r.top() + h / 2, w - w / 2, h - h / 2),
            QRect(r.left() + 5, r.top(), 9, h),
            QRect(r.right() - 3, r.top(), 4, h),
            r};
}

// Painting the pieces of `surface` one after another, each clipped as a paint event clips,
// gives what one paint of everything gives.
void expectPiecesMatchWhole(const Paint& paint, QSize size, QRect surface,
                            const QString& what)
{
    for (const double dpr : {1.0, 2.0}) {
        QImage whole = canvas(size, dpr);
        {
            QPainter p(&whole);
            background(p, size);
            paint(p, {});
        }
        QImage pieces = canvas(size, dpr);
        for (const QRect& r : piecesOf(surface)) {
            QPainter p(&pieces);
            p.setClipRect(r);
            background(p, size);
            paint(p, r);
        }
        const Difference d = compare(whole, pieces, surface);
        EXPECT_LE(d.most, 2) << qPrintable(what) << " at ×" << dpr << ", pixel " << d.at.x()
                             << "," << d.at.y();
    }
}

} // namespace

TEST(Surfaces, PaintedInPiecesAsWhole)
{
    const QSize area(420, 330);
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        const QString look = theme == AppTheme::graphite ? u"graphite"_s : u"classic"_s;
        struct Case {
            QString name;
            QRect rect;
            Paint paint;
        };
        const QRect card(10, 12, 400, 300), tile(30, 40, 150, 260), small(200, 50, 30, 24);
        const QList<Case> cases = {
            {u"card"_s, card,
             [&](QPainter& p, const QRect& d) { Surfaces::paintCard(p, card, d); }},
            {u"tile"_s, tile,
             [&](QPainter& p, const QRect& d) { Surfaces::paintTile(p, tile, 16, d); }},
            // Smaller than its two corners: the corners meet.
            {u"small tile"_s, small,
             [&](QPainter& p, const QRect& d) { Surfaces::paintTile(p, small, 12, d); }},
            {u"page"_s, QRect(QPoint(), area),
             [&](QPainter& p, const QRect& d) {
                 Surfaces::paintPage(p, QRect(QPoint(), area), {1, 0}, d);
             }},
        };
        for (const Case& c : cases)
            expectPiecesMatchWhole(c.paint, area, c.rect, look + u' ' + c.name);
    }
}

// Pieces do not change what a surface looks like: the rim is there, the corners are round.
TEST(Surfaces, PiecesKeepTheRimAndTheCorners)
{
    useLook(AppTheme::graphite);
    const QRect card(0, 0, 200, 160);
    QImage image = canvas(card.size(), 1);
    for (const QRect& r : piecesOf(card)) {
        QPainter p(&image);
        p.setClipRect(r);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(r, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        Surfaces::paintCard(p, card, r);
    }
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "outside the round corner";
    EXPECT_EQ(image.pixelColor(100, 80).alpha(), 255);
    // The hairline is lighter than the fill beside it, along every straight side.
    for (const auto& [edge, inside] : {std::pair{QPoint(0, 80), QPoint(1, 80)},
                                       std::pair{QPoint(199, 80), QPoint(198, 80)},
                                       std::pair{QPoint(100, 159), QPoint(100, 158)}})
        EXPECT_GT(image.pixelColor(edge).lightness(), image.pixelColor(inside).lightness())
            << edge.x() << "," << edge.y();
}

// A card widget, its plate and its corners together, draws what one outline of it draws.
TEST(Surfaces, CardWidgetAsOneOutline)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        for (const QSize size : {QSize(300, 240), QSize(120, 50)}) {
            Card card;
            card.resize(size);
            QImage widget = canvas(size, 1);
            {
                QPainter p(&widget);
                background(p, size);
            }
            card.render(&widget, {}, {}, QWidget::DrawChildren);
            QImage outline = canvas(size, 1);
            {
                QPainter p(&outline);
                background(p, size);
                Surfaces::paintCard(p, QRect(QPoint(), size));
            }
            const Difference d = compare(widget, outline, QRect(QPoint(), size));
            EXPECT_LE(d.most, 2) << size.width() << "x" << size.height() << " pixel " << d.at.x()
                                 << "," << d.at.y();
        }
    }
}

namespace {

// A card of a fixed height, its body empty.
Card* cardOf(int height)
{
    auto* card = new Card;
    auto* space = new QWidget;
    space->setFixedHeight(height - 44);
    card->body()->addWidget(space);
    return card;
}

} // namespace

// The graphite card shadow is whole beside and under a column that scrolls (or, in a picture,
// is cut): in the gap between the columns and below a card that ends inside its column. A card
// cut off at the column's bottom keeps its shadow to the cut. On a white page, so the shadow
// shows as a clear darkening.
TEST(Surfaces, ACardShadowIsWholeBesideAndUnderItsColumn)
{
    useLook(AppTheme::graphite);
    for (const bool snapshot : {false, true}) {
        SCOPED_TRACE(snapshot ? "picture" : "live");
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette white = page.palette();
        white.setColor(QPalette::Window, Qt::white);
        page.setPalette(white);
        auto* frame = new QVBoxLayout(&page);
        frame->setContentsMargins(60, 40, 60, 60);
        Card* left = cardOf(150);
        auto* right = new QWidget;
        auto* column = new QVBoxLayout(right);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        Card* top = cardOf(100);
        Card* cut = cardOf(400);
        column->addWidget(top);
        column->addWidget(cut);
        auto* split = new SplitColumns(0.5, left, right, ViewEnv{true, snapshot});
        frame->addWidget(split);
        const QImage image = render(page, {700, 400}).convertToFormat(QImage::Format_RGB32);
        keep(image, snapshot ? u"card-shadow-picture"_s : u"card-shadow-live"_s);
        const auto at = [&](QPoint p) { return QColor(image.pixel(p * image.devicePixelRatio())).lightness(); };
        const QRect l(left->mapTo(&page, QPoint()), left->size());
        const QRect r(top->mapTo(&page, QPoint()), top->size());
        const QRect s(split->mapTo(&page, QPoint()), split->size());
        ASSERT_EQ(r.left() - l.right() - 1, SplitColumns::gap);
        // Beside the left card in the gap, beside the right one at its left.
        EXPECT_LT(at({l.right() + 6, l.center().y()}), 245);
        EXPECT_LT(at({r.left() - 6, r.center().y()}), 245);
        // Beside the left column, at the page's edge.
        EXPECT_LT(at({l.left() - 6, l.center().y()}), 245);
        // Under the left card, which ends well inside its column.
        EXPECT_LT(at({l.center().x(), l.bottom() + 20}), 215);
        // The cut card's shadow stops at the cut: white under the column.
        ASSERT_GT(cut->mapTo(&page, QPoint(0, cut->height())).y(), s.bottom());
        EXPECT_GE(at({r.center().x(), s.bottom() + 12}), 254);
    }
}
