#pragma once

#include "config/LogLine.h"
#include "ui/Palette.h"

#include "ui/ModelView.h"
#include "ui/Readable.h"
#include <QList>

#include <QString>

// An excerpt of a log on a small tile: the first `limit` lines in the order given, each its
// time (HH:mm) and its text on one line, warnings and errors in their colours; "журнал пуст"
// when there are none.
//
//     log->setModel(LogLines::build(bot.log, 8));
struct LogLinesDrawing {
    struct Row {
        QString id;
        QString time;
        QString text;
        Tint tint;
        bool operator==(const Row&) const = default;
    };
    QList<Row> rows;
    QString empty; // shown when there are no rows
    bool operator==(const LogLinesDrawing&) const = default;
};

class LogLines : public ModelView<LogLinesDrawing>, public Readable {
public:
    Reading reading() const override;
    using Row = Model::Row;

    static Model build(const QList<LogLine>& lines, qsizetype limit);

    explicit LogLines(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};
