#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <optional>

class QImage;
class QWidget;

// Pictures of the program's own views, rendered offscreen and written as PNG files.
namespace Snapshots {

// Before the views are made: the heap the pictures are drawn in, in huge pages where the
// system gives them, and kept from one picture to the next.
void prepareHeap();
// The view laid out at `size` points (its own size hint where a side is not positive) and
// rendered at `scale` device pixels per point; absent when no image could be made.
std::optional<QByteArray> renderPng(QWidget& view, QSizeF size, double scale);
// The image as PNG, lossless (with its alpha where it has any); absent when it cannot be written.
std::optional<QByteArray> encodePng(const QImage& picture);
// Replaces the file at `path` in one step, so it holds the old picture or the new one, never
// a part; on failure the line to print:
// "не удалось записать <path>: <reason>".
std::optional<QString> write(const QString& path, const QByteArray& png);

} // namespace Snapshots
