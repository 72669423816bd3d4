/*
 * Shows a tab page off screen inside the frame's padded background, then either grabs it as a
 * picture or collects the names a screen reader would get. Callers hand over a factory instead of
 * a page, because a page is built anew for its look and its environment and dies with the frame
 * that hosted it. The look is shared state in ThemeState, so it has to be set before the page is
 * built, and renderAll puts graphite back when it is done.
 */
#include "PageShots.h"

#include "support/AccessibleTree.h"

#include "ui/Readable.h"
#include "ui/Surfaces.h"
#include "ui/ThemeState.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <QDir>
#include <QVBoxLayout>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace PageShots {

void useLook(AppTheme look)
{
    ThemeState::shared().setMode(look);
}

// The layout gives `page` to the frame on the stack, which deletes it on return. So the page must
// come from `new` and must not be used afterwards.
QImage render(QWidget* page, QSize window)
{
    ThemePageBackground frame;
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(page);
    frame.resize(window);
    // Lets show() run layout and polishing without a window appearing on the desktop.
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    frame.show();
    QApplication::processEvents();
    QApplication::processEvents();
    return frame.grab().toImage();
}

bool hasColor(const QImage& image, const QRect& area, const QColor& color, int tolerance)
{
    // An area outside the image leaves an empty rectangle, whose bottom lies above its top, so the
    // loops do not run and the answer is false.
    const QRect box = area.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= tolerance &&
                std::abs(c.green() - color.green()) <= tolerance &&
                std::abs(c.blue() - color.blue()) <= tolerance)
                return true;
        }
    return false;
}

QStringList heard(const std::function<QWidget*(ViewEnv)>& makePage)
{
    ThemePageBackground frame;
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(20, 20, 20, 20);
    // Wide, with snapshot mode off: names are taken from the live form of the page, while
    // renderAll takes pictures with it on.
    layout->addWidget(makePage(ViewEnv{true, false}));
    frame.resize(1600, 1000);
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    frame.show();
    QApplication::processEvents();
    QApplication::processEvents();
    return AccessibleTree::names(&frame);
}

void expectHeard(const QStringList& heard, const QStringList& shown)
{
    // A text has to equal one whole heard name; being part of a longer one is not enough. Misses
    // do not stop the loop, so one run reports them all.
    for (const QString& text : shown) {
        if (text.isEmpty())
            continue;
        // In a reader's words where the page draws a symbol.
        EXPECT_TRUE(heard.contains(Readable::spoken(text)))
            << text.toStdString() << " is not heard in:\n"
            << heard.join(u'\n').toStdString();
    }
}

QStringList texts(const QList<TileModel>& tiles)
{
    QStringList all;
    for (const TileModel& t : tiles)
        all << t.title << t.value << t.sub;
    return all;
}

QStringList texts(const QList<std::pair<QString, RowModel>>& rows)
{
    QStringList all;
    for (const auto& [key, row] : rows)
        all << row.title << row.subtitle.value_or(QString()) << row.value;
    return all;
}

QList<Shot> renderAll(const QString& name, const std::function<QWidget*(ViewEnv)>& makePage,
                      int height)
{
    QList<Shot> shots;
    // Unset, this is empty: nothing is written and the pictures are only returned.
    const QString dir = qEnvironmentVariable("PELORIX_RENDER_DIR");
    for (AppTheme look : {AppTheme::graphite, AppTheme::classic}) {
        useLook(look);
        for (bool wide : {true, false}) {
            // Less the two paddings of 20, the content is 1560 or 1060 wide, one on each side of
            // the 1250 limit.
            const QSize window(wide ? 1600 : 1100, height);
            // The frame's rule: wide from a content width of 1250 on.
            const ViewEnv env{window.width() - 40 >= 1250, true};
            QImage image = render(makePage(env), window);
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                image.save(dir + u'/' + name + u'-' + toString(look) + (wide ? u"-wide"_s : u"-narrow"_s) +
                           u".png"_s);
            }
            shots.append({look, wide, image});
        }
    }
    useLook(AppTheme::graphite);
    return shots;
}

} // namespace PageShots
