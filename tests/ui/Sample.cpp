/*
 * Switches the shared theme and runs the event loop so that a test gets a settled picture of a
 * widget, then compares its pixels. The theme outlives the call, so a look stays until the next
 * useLook, and render leaves the widget shown at its new size.
 */
#include "Sample.h"

#include "platform/UserDefaults.h"
#include "ui/Surfaces.h"
#include "ui/ThemeState.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

void useLook(AppTheme theme)
{
    UserDefaults::shared().setValue(u"theme"_s, toString(theme));
    // No events run in between, so the theme state must follow the stored value before setValue
    // returns. A failure here ends this function, not the calling test.
    ASSERT_EQ(ThemeState::shared().mode(), theme);
}

QImage render(QWidget& widget, QSize size)
{
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    QApplication::processEvents();
    return widget.grab().toImage();
}

void keep(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("PELORIX_RENDER_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(dir + u'/' + name + u".png"_s);
}

int distance(QColor a, QColor b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

void expectPopoverSurface(const QImage& image, const std::string& what)
{
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << what << ": the corner is round";
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0) << what;
    // Only x needs scaling, as image.height() already counts device pixels.
    const QColor inside = image.pixelColor(int(2 * image.devicePixelRatio()), image.height() / 2);
    EXPECT_LE(distance(inside, Surfaces::popoverFill()), 3)
        << what << " " << inside.name().toStdString();
    // The hairline round it, a little lighter than the fill.
    const QColor edge = image.pixelColor(image.width() / 2, 0);
    EXPECT_GT(edge.alpha(), 0) << what;
}
