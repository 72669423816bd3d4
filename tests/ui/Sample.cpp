#include "Sample.h"

#include "platform/UserDefaults.h"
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
