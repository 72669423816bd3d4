#include "ui/Effects.h"
#include "ui/Shapes.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The blur by its definition: each pass a plain mean of the 2 * radius + 1 pixels around,
// rounded down, with clear pixels beyond the edges.
std::vector<int> blurredByDefinition(std::vector<int> px, int w, int h, int radius)
{
    const int window = 2 * radius + 1;
    auto pass = [&](bool rows) {
        std::vector<int> out(px.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int xx = rows ? x + k : x, yy = rows ? y : y + k;
                    if (xx >= 0 && xx < w && yy >= 0 && yy < h)
                        sum += px[size_t(yy * w + xx)];
                }
                out[size_t(y * w + x)] = sum / window;
            }
        px = std::move(out);
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    return px;
}

} // namespace

// Rows padded in memory (widths off a multiple of four), one pixel wide or high, a radius
// past the image's size, a full image: each ends as the plain means would leave it.
TEST(Effects, BlurIsThreeRunningMeansEachWay)
{
    const struct {
        int w, h, radius;
    } cases[] = {{13, 9, 2}, {37, 21, 5}, {1, 17, 3}, {19, 1, 4}, {6, 5, 9}, {64, 48, 11}};
    for (const auto& c : cases) {
        QImage image(c.w, c.h, QImage::Format_Alpha8);
        std::vector<int> px(size_t(c.w * c.h));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // Hard edges and a ramp, so every sum differs from its neighbour's.
                const int v = (x * 7 + y * 13) % 5 == 0 ? 255 : (x * 31 + y * 17) % 256;
                image.scanLine(y)[x] = uchar(v);
                px[size_t(y * c.w + x)] = v;
            }
        Effects::blurAlpha(image, c.radius);
        const std::vector<int> expected = blurredByDefinition(px, c.w, c.h, c.radius);
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                wrong += image.constScanLine(y)[x] != expected[size_t(y * c.w + x)];
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " radius " << c.radius;
    }

    QImage full(8, 8, QImage::Format_Alpha8);
    full.fill(255);
    Effects::blurAlpha(full, 0);
    EXPECT_EQ(full.constScanLine(4)[4], 255) << "radius 0 leaves the image";
}

// A shadow, black or coloured, is the colour in full under the middle of the shape, fades out
// towards its reach and is clear beyond it, the same on both sides.
TEST(Effects, ShadowFadesOutWithinItsReach)
{
    for (const auto& [dpr, colour] : {std::pair{1.0, QColor(120, 20, 40, 200)},
                                      {2.0, QColor(120, 20, 40, 200)},
                                      {1.0, QColor(0, 0, 0, 107)},
                                      {2.0, QColor(0, 0, 0, 107)}}) {
        QImage image(QSize(240, 160) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        const QRectF rect(60, 40, 120, 80);
        {
            QPainter p(&image);
            Effects::shadow(p, rect, 12, colour, 16, {0, 0});
        }
        const QRect reach =
            (Effects::shadowBounds(rect, 16, {0, 0}).toAlignedRect().adjusted(0, 0, -1, -1));
        auto alpha = [&](double x, double y) {
            return qAlpha(image.pixel(int(x * dpr), int(y * dpr)));
        };
        const double midY = rect.center().y(), midX = rect.center().x();
        const QRgb middle =
            reinterpret_cast<const QRgb*>(image.constScanLine(int(midY * dpr)))[int(midX * dpr)];
        EXPECT_EQ(middle, qPremultiply(colour.rgba())) << dpr;
        EXPECT_EQ(alpha(reach.left() - 1, midY), 0) << dpr;
        EXPECT_EQ(alpha(reach.right() + 1, midY), 0) << dpr;
        EXPECT_EQ(alpha(midX, reach.top() - 1), 0) << dpr;
        EXPECT_EQ(alpha(midX, reach.bottom() + 1), 0) << dpr;
        const int row = int(midY * dpr), last = image.width() - 1;
        for (int x = int(reach.left() * dpr); x < int((rect.left() + 20) * dpr); ++x) {
            const int here = qAlpha(image.pixel(x, row));
            EXPECT_LE(here, qAlpha(image.pixel(x + 1, row))) << dpr << " at " << x;
            EXPECT_EQ(here, qAlpha(image.pixel(last - x, row))) << dpr << " at " << x;
        }
        EXPECT_GT(alpha(rect.left(), midY), 0) << dpr;
        EXPECT_LT(alpha(rect.left(), midY), colour.alpha()) << dpr;
    }
}

// Long shapes are blurred short and their straight middle repeated: the coverage must be what
// blurring the whole shape gives, at fractional sizes, both scales, corners long and round
// (too small a shape for its long corners), and shapes too short to take anything out.
TEST(Effects, ShadowMaskIsTheWholeShapeBlurred)
{
    const struct {
        double w, h, corner, blur, dpr;
    } cases[] = {{300, 80, 12, 16, 1},    {300.5, 80.25, 12, 16, 1}, {120, 400, 8, 8, 2},
                 {640.3, 220.7, 14, 28, 1}, {90, 12, 6, 10, 1},      {40, 30, 4, 16, 2},
                 {500, 60, 0, 12, 1},      {260, 261, 20, 6, 2}};
    for (const auto& c : cases) {
        const QImage mask = Effects::shadowMask({c.w, c.h}, c.corner, c.blur, c.dpr);
        const int margin = (mask.width() - int(std::ceil(c.w * c.dpr))) / 2;
        QImage whole(mask.size(), QImage::Format_Alpha8);
        whole.fill(0);
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(Shapes::rounded(QRectF(margin, margin, c.w * c.dpr, c.h * c.dpr),
                                       c.corner * c.dpr),
                       Qt::black);
        }
        // Three box passes of this radius have the shadow's deviation, half its blur.
        const double sigma = c.blur / 2 * c.dpr;
        Effects::blurAlpha(whole, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
        EXPECT_EQ(mask, whole) << c.w << "x" << c.h << " corner " << c.corner << " blur " << c.blur
                               << " at " << c.dpr;
    }
}