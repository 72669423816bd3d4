#pragma once

#include "ui/ViewEnv.h"

#include <QWidget>

class ThinScrollView;

// The part of a card or page that scrolls when it is taller than the room left for it, below
// the fixed title rows. It takes whatever height its container offers and gives way before
// anything else does, down to none when it is empty. Holding something, it keeps `leastHeight`
// of it (or all of it when that is less): a column too short for that scrolls as a whole
// instead, so what the list holds stays in reach.
//
// Live it is a ThinScrollView; in snapshot mode the content lies at the top at its own height,
// cut off at the bottom edge.
//
//     card->body()->addWidget(new CardTitle(...));
//     card->body()->addWidget(new InnerScroll(env, list), 1);
//
// A page column that scrolls as a whole when its fixed parts are taller than the page is the
// same with no least height: InnerScroll::column(env, content).
class InnerScroll : public QWidget {
public:
    static constexpr int leastHeight = 64;

    // Takes ownership of `content`.
    InnerScroll(const ViewEnv& env, QWidget* content, QWidget* parent = nullptr);
    static InnerScroll* column(const ViewEnv& env, QWidget* content);

    QWidget* content() const { return inner; }
    // Absent in snapshot mode.
    ThinScrollView* scrollView() const { return scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* event) override;

private:
    void placeSnapshot();
    int naturalHeight() const;

    QWidget* inner;
    ThinScrollView* scroll = nullptr;
    int least = leastHeight;
};
