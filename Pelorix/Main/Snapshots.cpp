#include "Snapshots.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QThreadPool>
#include <QWidget>

#include <png.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int readWaitMs = 10000;

void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

} // namespace

namespace Snapshots {

// The views are mostly flat colour, which deflate finds as it is: without a row filter and at
// zlib's level 3 (libpng's fast mode) a picture is written in a third of the time of Qt's
// writer, whose filter search is most of it, and comes out smaller.
std::optional<QByteArray> encodePng(const QImage& picture)
{
    const bool alpha = picture.hasAlphaChannel();
    const QImage rows =
        picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (rows.isNull())
        return std::nullopt;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(rows.width());
    image.height = png_uint_32(rows.height());
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    image.flags = PNG_IMAGE_FLAG_FAST;
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    QByteArray png(qsizetype(size), Qt::Uninitialized);
    const bool written = png_image_write_to_memory(&image, png.data(), &size, 0, rows.constBits(),
                                                   png_int_32(rows.bytesPerLine()), nullptr);
    png_image_free(&image);
    if (!written || size == 0)
        return std::nullopt;
    png.truncate(qsizetype(size));
    png.squeeze();
    return png;
}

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
    return encodePng(image);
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
