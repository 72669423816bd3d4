#include "Main/Snapshots.h"

#include <QColorSpace>
#include <QFutureWatcher>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Red on its left half, blue on its right, whatever its size.
class Halves : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), Qt::red);
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), Qt::blue);
    }
    QSize sizeHint() const override { return {320, 90}; }
};

// Grey until a slow read it starts when first shown ends, green after; counts its paints.
class ReadsWhenShown : public QWidget {
public:
    int paints = 0;

protected:
    void showEvent(QShowEvent*) override
    {
        auto* watcher = new QFutureWatcher<QColor>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            colour = watcher->result();
            update();
        });
        watcher->setFuture(QtConcurrent::run([] {
            QThread::msleep(300);
            return QColor(Qt::green);
        }));
    }
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), colour);
    }
    QSize sizeHint() const override { return {40, 30}; }

private:
    QColor colour = Qt::gray;
};

} // namespace

TEST(Snapshots, RendersAtTheAskedSizeAndScale)
{
    Halves view;
    const auto dashboard = Snapshots::renderPng(view, {160, 100}, 1);
    ASSERT_TRUE(dashboard);
    const QImage one = QImage::fromData(*dashboard, "PNG");
    EXPECT_EQ(one.size(), QSize(160, 100));
    EXPECT_EQ(one.pixelColor(10, 50), QColor(Qt::red));
    EXPECT_EQ(one.pixelColor(150, 50), QColor(Qt::blue));

    // The panel and the issue list take their own height, at twice the pixels.
    const auto panel = Snapshots::renderPng(view, {0, 0}, 2);
    ASSERT_TRUE(panel);
    const QImage two = QImage::fromData(*panel, "PNG");
    EXPECT_EQ(two.size(), QSize(640, 180));
    EXPECT_EQ(two.pixelColor(630, 170), QColor(Qt::blue));
}

// The picture holds what the view read on its own when shown, however quick the drawing, and
// the view is drawn once, for the picture alone.
TEST(Snapshots, WaitsForTheViewsOwnReadsAndDrawsOnce)
{
    ReadsWhenShown view;
    const auto png = Snapshots::renderPng(view, {0, 0}, 1);
    ASSERT_TRUE(png);
    EXPECT_EQ(QImage::fromData(*png, "PNG").pixelColor(20, 15), QColor(Qt::green));
    EXPECT_EQ(view.paints, 1);
}

// Lossless both ways: an opaque picture comes back pixel for pixel, and one with see-through
// parts keeps every pixel's colour and alpha (as far as its premultiplied form holds them).
// The tall ones are written in several bands of rows, the last one short.
TEST(Snapshots, PngKeepsEveryPixel)
{
    QImage opaque(257, 33, QImage::Format_RGB32); // a row length that is no multiple of four
    QImage seeThrough(31, 17, QImage::Format_ARGB32_Premultiplied);
    QImage tall(45, 1001, QImage::Format_RGB32);
    QImage tallSeeThrough(19, 530, QImage::Format_ARGB32_Premultiplied);
    quint32 seed = 7;
    const std::initializer_list<QImage*> images = {&opaque, &seeThrough, &tall, &tallSeeThrough};
    for (QImage* image : images)
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int a = image->hasAlphaChannel() ? int(seed >> 24) : 255;
                image->setPixelColor(x, y, QColor(int(seed & 0xff), int(seed >> 8 & 0xff),
                                                  int(seed >> 16 & 0xff), a));
            }
    for (const QImage* image : images) {
        SCOPED_TRACE(image->width());
        const auto png = Snapshots::encodePng(*image);
        ASSERT_TRUE(png);
        QImage back = QImage::fromData(*png, "PNG");
        ASSERT_EQ(back.size(), image->size());
        back.setColorSpace(QColorSpace()); // the file says sRGB, as the pixels are; they alone compare
        EXPECT_EQ(back.hasAlphaChannel(), image->hasAlphaChannel());
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGBA8888),
                  image->convertToFormat(QImage::Format_RGBA8888));
    }
}

TEST(Snapshots, WritesOrSaysWhyNot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.png"_s);
    EXPECT_FALSE(Snapshots::write(path, "first"));
    EXPECT_FALSE(Snapshots::write(path, "new")); // replaces what was there
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new");

    const QString missing = dir.filePath(u"no/such/folder/b.png"_s);
    const auto error = Snapshots::write(missing, "x");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(u"не удалось записать "_s + missing + u": "_s)) << error->toStdString();
    EXPECT_GT(error->size(), (u"не удалось записать "_s + missing + u": "_s).size());
}
