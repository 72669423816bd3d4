#pragma once

#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

// The rows of a list as one stop of the Tab chain, as a desktop list is: Tab reaches the row
// last stepped to (the first at the start), ↑/↓ go to the row above or below, Home/End to the
// first and the last, PgUp/PgDn a view's height up or down. The row with the focus shows the
// focus ring and is scrolled into view by the scroll views around it; a reader is told of that
// row, read as its name with its values (Readable::wholeText). A key that leads to no other
// row (↑ or Home on the first) goes on to the views around the list, which only bring the row
// back into view. A row that goes away hands the stop, and the focus it had, to the row now
// in its place. A change of rows places this list alone in the Tab chain again.
//
//     walk = new RowWalk(list, [this] { return rows; });
//     ...
//     walk->refresh();   // after the rows changed
class RowWalk : public QObject {
public:
    // The ring: the row's rectangle grown by `outset` (a negative one draws it inside the row),
    // with corners of `radius`.
    struct Ring {
        QMarginsF outset{-4, -2, -4, -2};
        double radius = 10;
    };

    // The ring inside the row, 4 in from its sides and 2 from its top and bottom.
    RowWalk(QWidget* list, std::function<QList<QWidget*>()> rows);
    RowWalk(QWidget* list, std::function<QList<QWidget*>()> rows, Ring ring);

    // The rows as they are now: each one marked for readers, the stop on one of them.
    void refresh();
    // The row Tab reaches; none while the list is empty.
    QWidget* stop() const { return current; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Mark;

    QWidget* target(const QKeyEvent& key, QWidget* from) const;
    void chain();
    void chainAfter(QWidget* stop);
    void moveTo(QWidget* row, bool focus);
    void follow(QWidget* row);
    void placeMark();

    QWidget* list;
    std::function<QList<QWidget*>()> rowsOf;
    Ring ring;
    QPointer<QWidget> current;
    qsizetype currentIndex = 0;
    QList<QPointer<QWidget>> known;
    QList<QPointer<QWidget>> followed; // the focused row and what holds it, for their moves
    QPointer<Mark> mark;
};
