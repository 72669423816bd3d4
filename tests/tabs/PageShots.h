#pragma once

#include "tabs/TabModels.h"
#include "ui/AppTheme.h"
#include "ui/ViewEnv.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// Renders tab pages the way the frame hosts them: on the page background with 20 of padding,
// wide (1600) and narrow (1100), in both looks, with snapshot mode on. The pictures are kept in
// PELORIX_RENDER_DIR when it names a folder.
namespace PageShots {

struct Shot {
    AppTheme look;
    bool wide;
    QImage image;
};

void useLook(AppTheme look);
// The page inside the frame's padding, at the window size, grabbed.
QImage render(QWidget* page, QSize window);
// Whether some pixel of `area` is within `tolerance` (per channel) of `color`.
bool hasColor(const QImage& image, const QRect& area, const QColor& color, int tolerance = 12);

// What a screen reader hears on the page built wide in the frame: the names of its accessible
// nodes, in reading order.
QStringList heard(const std::function<QWidget*(ViewEnv)>& makePage);
// Expects every text of `shown` (empty ones aside) among what is heard.
void expectHeard(const QStringList& heard, const QStringList& shown);
// The texts of figure tiles and rows as their models hold them.
QStringList texts(const QList<TileModel>& tiles);
QStringList texts(const QList<std::pair<QString, RowModel>>& rows);

QList<Shot> renderAll(const QString& name, const std::function<QWidget*(ViewEnv)>& makePage,
                      int height = 1000);

} // namespace PageShots
