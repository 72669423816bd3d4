#include "Snapshots.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QThreadPool>
#include <QWidget>

#include <zlib.h>

#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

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

// The picture's rows in bands of this many, each deflated on a thread of its own and joined into
// one stream: the bands are fixed by the picture alone, so the file is the same on any machine.
constexpr int bandRows = 128;
// zlib's level 3: of 1, 3 and 6, the best time for the size.
constexpr int level = 3;

// One band of rows as PNG keeps them (a filter byte, then R G B [A] for each pixel), deflated
// without a zlib wrapper. All but the last band end on a sync flush, so the streams join as they
// are; the last one finishes the stream.
struct Band {
    QByteArray deflated;
    uLong adler = adler32(0, nullptr, 0);
    uLong length = 0;
    bool failed = false;
};

void deflateBand(const QImage& picture, int top, int bottom, bool last, Band& band)
{
    const bool alpha = picture.format() == QImage::Format_RGBA8888;
    const int width = picture.width();
    const size_t rowBytes = 1 + size_t(width) * (alpha ? 4 : 3);
    std::vector<uchar> row(rowBytes, 0); // the filter byte stays 0: none
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.failed = true;
        return;
    }
    band.length = uLong(rowBytes) * uLong(bottom - top);
    band.deflated.resize(qsizetype(deflateBound(&z, band.length)) + 16);
    z.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
    z.avail_out = uInt(band.deflated.size());
    for (int y = top; y < bottom; ++y) {
        if (alpha) {
            std::copy_n(picture.constScanLine(y), rowBytes - 1, row.begin() + 1);
        } else {
            const auto* pixels = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            uchar* out = row.data() + 1;
            for (int x = 0; x < width; ++x) {
                *out++ = uchar(qRed(pixels[x]));
                *out++ = uchar(qGreen(pixels[x]));
                *out++ = uchar(qBlue(pixels[x]));
            }
        }
        band.adler = adler32(band.adler, row.data(), uInt(rowBytes));
        z.next_in = row.data();
        z.avail_in = uInt(rowBytes);
        const bool end = y + 1 == bottom;
        const int status = deflate(&z, end ? (last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH);
        // The room is deflate's own bound for the band, so a band that does not fit has failed.
        if (status == Z_STREAM_ERROR || z.avail_in != 0 || (end && last && status != Z_STREAM_END) ||
            (end && !last && z.avail_out == 0)) {
            band.failed = true;
            break;
        }
    }
    band.deflated.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
}

void appendUint(QByteArray& out, quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char (&type)[5], const QByteArray& data)
{
    appendUint(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* typed = reinterpret_cast<const Bytef*>(out.constData() + start);
    appendUint(out, quint32(crc32(0, typed, uInt(out.size() - start))));
}

} // namespace

namespace Snapshots {

// A picture run touches some 20 MB of memory it has never used, the picture's own 6 MB among
// it, and the kernel handed it out a page of 4 KB at a time: a quarter of the run. Pieces up to
// 32 MB come from the heap, whose first 24 MB are asked for in pages of 2 MB, and the heap
// keeps what a picture frees for the next one.
void prepareHeap()
{
    constexpr size_t huge = size_t(2) << 20, reserve = size_t(24) << 20;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    void* block = std::malloc(reserve);
    if (!block)
        return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + reserve) & ~(huge - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    std::free(block);
}

// The views are mostly flat colour, which deflate finds as it is: without a row filter and at
// zlib's level 3 a picture is written in a third of the time that Qt's writer takes, whose
// filter search is most of it, and comes out smaller; its bands are deflated side by side.
std::optional<QByteArray> encodePng(const QImage& image)
{
    // An opaque view's picture is read as it is; one with see-through parts takes its colours
    // out of their premultiplied form first.
    const bool alpha = image.hasAlphaChannel();
    const QImage picture =
        image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB32);
    if (picture.isNull())
        return std::nullopt;
    const int height = picture.height();
    std::vector<Band> bands(size_t((height + bandRows - 1) / bandRows));
    std::atomic<size_t> next = 0;
    const auto work = [&] {
        for (size_t i = next++; i < bands.size(); i = next++) {
            const int top = int(i) * bandRows;
            deflateBand(picture, top, std::min(height, top + bandRows), i + 1 == bands.size(),
                        bands[i]);
        }
    };
    {
        const size_t helpers =
            std::min<size_t>(bands.size(), std::max(1u, std::thread::hardware_concurrency())) - 1;
        std::vector<std::jthread> threads;
        try {
            for (size_t i = 0; i < helpers; ++i)
                threads.emplace_back(work);
        } catch (const std::system_error&) {
            // No thread to spare: those that started and this one do every band.
        }
        work();
    }

    // The zlib wrapper around the joined bands: its header for this level, their Adler-32.
    const uint levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    uint header = 0x7800 | levelFlags << 6;
    header += 31 - header % 31;
    QByteArray stream;
    stream.append(char(header >> 8)).append(char(header & 0xff));
    uLong adler = adler32(0, nullptr, 0);
    for (const Band& band : bands) {
        if (band.failed)
            return std::nullopt;
        stream.append(band.deflated);
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
    }
    appendUint(stream, quint32(adler));

    QByteArray head;
    appendUint(head, quint32(picture.width()));
    appendUint(head, quint32(height));
    // 8 bits a sample, truecolour with or without alpha, deflate, no filter choice, no interlace.
    head.append(char(8)).append(char(alpha ? 6 : 2)).append(3, char(0));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(stream.size() + 64);
    appendChunk(png, "IHDR", head);
    appendChunk(png, "sRGB", QByteArray(1, char(0))); // the pixels are sRGB, perceptual intent
    appendChunk(png, "IDAT", stream);
    appendChunk(png, "IEND", {});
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
    // As the state files are written: the picture is whole in a file of its own before it
    // takes the old one's place, so a run killed meanwhile leaves the old picture as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
        return u"не удалось записать "_s + path + u": "_s + file.errorString();
    return std::nullopt;
}

} // namespace Snapshots
