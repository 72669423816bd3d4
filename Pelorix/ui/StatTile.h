#pragma once

#include "common/Level.h"
#include "ui/Draw.h"
#include "ui/Palette.h"

#include "ui/ModelView.h"
#include "ui/Readable.h"

#include <QList>
#include <QString>

#include <optional>

// A figure tile: small caption (with an optional icon), a large figure in the level colour
// that shrinks to 0.6 of its size and then takes a second line, never losing a part, one
// line of detail. Takes the width it is given; tiles in a TileRow share the row equally and
// stand as high as the highest of them.
//
//     tile->setModel(
//         StatTile::build(u"Средний пинг"_s, u"42 мс"_s, u"худший 80 мс"_s, Level::ok,
//         u"timer"_s));
struct StatTileDrawing {
    QString title;
    QString value;
    QString sub;
    Tint valueTint;
    std::optional<QString> icon;
    bool operator==(const StatTileDrawing&) const = default;
};

class StatTile : public ModelView<StatTileDrawing>, public Readable {
public:
    Reading reading() const override;
    static Model build(const QString& title, const QString& value, const QString& sub, Level level,
                       const std::optional<QString>& icon = std::nullopt);

    explicit StatTile(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The figure's font and lines at the tile's width, as they are drawn.
    Draw::Fit figure() const;

protected:
    void changed(const Model& old) override;
    void paintEvent(QPaintEvent*) override;

private:
    // Where the parts go at the tile's size: the icon, the caption, each line of the figure
    // (in the fitted font), the detail.
    struct Places {
        QRectF icon, caption, sub;
        Draw::Fit fit;
        QList<QRectF> lines;
    };
    Places places() const;
};
