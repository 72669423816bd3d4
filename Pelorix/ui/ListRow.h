#pragma once

#include "common/Level.h"
#include "ui/Palette.h"

#include "ui/ModelView.h"
#include "ui/Readable.h"

#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

// The usual row of a GroupedList: level dot, title over an optional subtitle, figure at the
// right (bold in the level colour for warn and bad, secondary for ok). At least 40 high.
//
//     row->setModel(ListRow::build(Level::bad, unit, std::nullopt, state));
struct ListRowDrawing {
    Level level = Level::ok;
    QString title;
    std::optional<QString> subtitle;
    QString value;
    Tint valueTint{ColorRole::secondary};
    bool valueBold = false;
    // The names a reader hears before the subtitle and the figure where they are figures of
    // named columns ("ОЗУ", "ЦП").
    QString subtitleColumn;
    QString valueColumn;
    bool operator==(const ListRowDrawing&) const = default;
};

class ListRow : public ModelView<ListRowDrawing>, public Readable {
public:
    Reading reading() const override;
    static Model build(Level level, const QString& title, const std::optional<QString>& subtitle,
                       const QString& value);

    explicit ListRow(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    QRegion changedArea(const Model& old) const override;

private:
    // Where a model's parts are drawn at the row's size: the dot with its halo, and for the texts
    // their boxes and, as inks, their own widths.
    struct Places {
        QRectF dot, value, valueInk, title, titleInk, subtitle, subtitleInk;
    };
    Places places(const Model& m) const;
    QFont valueFont() const { return valueFont(current); }
    static QFont valueFont(const Model& m);
    double valueWidth(const Model& m) const;
};
