#include "Snapshots.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLayout>
#include <QPainter>
#include <QThreadPool>
#include <QWidget>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int readWaitMs = 10000;

// zlib's level 3: as fast as level 1 on these pictures and a little smaller; the default, 6,
// takes a third longer for files a tenth smaller. QImageWriter maps 0 ... 100 onto 0 ... 9.
constexpr int pngLevel = 3;
constexpr int pngCompression = (pngLevel * 91 + 8) / 9;

void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

} // namespace

namespace Snapshots {

std::optional<QByteArray> renderPng(QWidget& view, QSizeF size, double scale)
{
    if (QLayout* layout = view.layout())
        layout->activate();
    QSize points = view.sizeHint();
    if (size.width() > 0)
        points.setWidth(int(std::lround(size.width())));
    if (size.height() > 0)
        points.setHeight(int(std::lround(size.height())));
    else if (view.hasHeightForWidth())
        points.setHeight(view.heightForWidth(points.width()));
    if (points.isEmpty() || !(scale > 0))
        return std::nullopt;
    view.resize(points);
    // Nested layouts settle only in a shown widget, through posted events; the offscreen
    // platform shows nothing on any screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    // Drawn once, by the grab: a repaint of the unseen window while it settles is waste.
    view.setUpdatesEnabled(false);
    view.show();
    settle();
    // What the views read on their own when shown (the Antigravity accounts) is in the
    // picture, as it is in the window a moment later, however long drawing takes.
    QThreadPool::globalInstance()->waitForDone(readWaitMs);
    settle();
    view.setUpdatesEnabled(true);

    const QSize pixels(int(std::lround(points.width() * scale)),
                       int(std::lround(points.height() * scale)));
    // The widget's own grab draws what the window would show, graphics effects included; a
    // render through an outside painter misplaces children under an effect. It is taken at
    // the screen's scale, which the picture modes set before the application starts.
    QImage image = view.grab().toImage();
    if (image.size() != pixels) {
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return std::nullopt;
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(pngCompression);
    if (!writer.write(image) || png.isEmpty())
        return std::nullopt;
    return png;
}

std::optional<QString> write(const QString& path, const QByteArray& png)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(png) != png.size() ||
        !file.flush())
        return u"не удалось записать "_s + path + u": "_s + file.errorString();
    return std::nullopt;
}

} // namespace Snapshots
