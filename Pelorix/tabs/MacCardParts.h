#pragma once

#include "tabs/MacCardModel.h"
#include "ui/Readable.h"
#include "ui/Animation.h"

#include <QWidget>

#include <optional>

// The pieces of the Mac card that no other card has, each painting a part of its model.

// The used memory in large figures with "из 16 ГБ" on its baseline, and the three stats at
// the right, bottom-aligned. The large figure shrinks to 0.4 of its size before anything is
// cut.
class MacFigures : public QWidget, public Readable {
public:
    Reading reading() const override;
    explicit MacFigures(QWidget* parent = nullptr);
    void setModel(const QString& used, const QString& total,
                  const QList<MacCardModel::Stat>& stats);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double statsWidth() const;
    double statsHeight() const;
    QString used, total;
    QList<MacCardModel::Stat> stats;
};

// The capsule of the four memory parts. A change of the used memory moves the parts with the
// look's animation; a change of the file cache alone is drawn at once.
// A reader hears a progress bar named by the used memory's figure, its value the used share.
class MemoryBar : public QWidget, public Readable {
public:
    Reading reading() const override;
    explicit MemoryBar(QWidget* parent = nullptr);
    void setParts(const QList<MacCardModel::Part>& parts, quint64 usedBytes);
    void setUsed(const QString& figure, double share);

    QSize sizeHint() const override { return {200, 14}; }
    QSize minimumSizeHint() const override { return {20, 14}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<MacCardModel::Part> from, to;
    quint64 used = 0;
    bool first = true;
    double travel = 0; // device pixels the part that moves most goes while `progress` runs
    AnimatedValue progress;
    QString usedFigure;
    double usedShare = 0;
};

// The legend under the bar: a square in each part's colour and its name.
class MemoryLegend : public QWidget, public Readable {
public:
    Reading reading() const override;
    explicit MemoryLegend(QWidget* parent = nullptr);
    void setParts(const QList<MacCardModel::Part>& parts);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<MacCardModel::Part> parts;
};

// "Память по приложениям" with the two column heads.
class AppListHeader : public QWidget, public Readable {
public:
    // The title of the list below it.
    static QString title();
    Reading reading() const override;
    explicit AppListHeader(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// One application: name and process count, memory and CPU, over a bar of its memory share.
class AppRow : public QWidget, public Readable {
public:
    Reading reading() const override;
    explicit AppRow(QWidget* parent = nullptr);
    void setModel(const MacCardModel::App& app, bool first);
    const MacCardModel::App& app() const { return shown; }
    bool isFirst() const { return first; }

    QSize sizeHint() const override { return {300, 34}; }
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // The name and the count as drawn: cut to the room, the count after the name.
    struct NameLine {
        QString forName, forCount; // what they were cut from
        double room = -1, height = -1;
        QFont nameFont, countFont;
        QString name, count;
        double countX = 0, baseline = 0;
    };
    const NameLine& nameLine(double room, const QFont& nameFont, const QFont& countFont) const;
    std::optional<QRect> endStrip(double from, double to) const;
    // Where the texts go at the row's size: the two figure columns, the room of the name.
    struct Places {
        QRectF cpu, memory, name;
    };
    Places places() const;

    MacCardModel::App shown;
    bool first = false;
    double drawnShare = 0; // within half a pixel of shown.share
    mutable NameLine cutName;
};

// The colour of a memory part.
QColor memoryColor(MacCardModel::Segment segment);
