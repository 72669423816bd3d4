#pragma once

#include "ui/AppTheme.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

// Shared by the painting tests: choose the look through the shared preferences, lay a widget
// out at a size and grab it, and keep the picture when PELORIX_RENDER_DIR names a folder.
void useLook(AppTheme theme);
QImage render(QWidget& widget, QSize size);
void keep(const QImage& image, const QString& name);
// Colour distance, the largest of the three channels.
int distance(QColor a, QColor b);
// The look's popover surface of a grabbed window: clear outside its rounded corners, the
// popover fill inside them, and no trace of the style's square box or its accent.
void expectPopoverSurface(const QImage& image, const std::string& what);

// Motion on while it lives; the tests run with motion reduced otherwise.
struct Motion {
    Motion() { qputenv("PELORIX_REDUCE_MOTION", "0"); }
    ~Motion() { qputenv("PELORIX_REDUCE_MOTION", "1"); }
};
