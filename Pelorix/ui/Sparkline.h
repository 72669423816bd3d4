#pragma once

#include "ui/ModelView.h"
#include "ui/Readable.h"

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <optional>

// Small line charts of a recent history, oldest value first; the last is the latest.
//
// Sparkline: a label over the line, the series' own lowest and highest value at the right
// ("12–58%"), a dot on the latest point; "история копится" below two values. MiniSpark: the bare
// line for table cells, "копится" below two values.
//
//     spark->setModel({u"ЦП за сутки"_s, store.sparks.value(u"vps.cpu"_s), 10, u"%"_s});
//     mini->setModel({values, 50});

// The vertical range a chart maps onto its height. A series flatter than minSpan is widened to
// exactly minSpan around its middle; an all-equal series with no span lies on the bottom.
struct SparkScale {
    double lo = 0;
    double hi = 1;

    SparkScale() = default;
    SparkScale(const QList<double>& values, double minSpan);
    bool operator==(const SparkScale&) const = default;
};

// The line: evenly spaced points, 2 in from the top and bottom edges. Empty below two values.
struct SparkPath {
    QList<double> values;
    SparkScale scale;

    QPainterPath in(const QRectF& rect) const;
    // Where value i is drawn.
    QPointF point(qsizetype i, const QRectF& rect) const;
};

struct SparklineDrawing {
    QString label;
    QList<double> values;
    double minSpan = 0;
    QString unit; // appended to the range text as it is
    bool operator==(const SparklineDrawing&) const = default;
};

class Sparkline : public ModelView<SparklineDrawing>, public Readable {
public:
    Reading reading() const override;
    // The series' lowest and highest value, each rounded half away from zero, joined by an en
    // dash, then the unit; absent below two values.
    static std::optional<QString> rangeText(const QList<double>& values, const QString& unit);

    explicit Sparkline(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A line alone, without its range: a reader hears what it shows (its label, then its range
// in the unit, as the Sparkline's reads).
struct MiniSparkDrawing {
    QList<double> values;
    double minSpan = 0;
    QString label;
    QString unit;
    bool operator==(const MiniSparkDrawing&) const = default;
};

class MiniSpark : public ModelView<MiniSparkDrawing>, public Readable {
public:
    Reading reading() const override;
    explicit MiniSpark(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};
