#pragma once

#include "ui/ViewEnv.h"

#include <QWidget>

class ThinScrollView;

// The part of a card or page that scrolls when it is taller than the room left for it, below
// the fixed title rows. It takes whatever height its container offers, down to none.
//
// Live it is a ThinScrollView; in snapshot mode the content lies at the top at its own height,
// cut off at the bottom edge.
//
//     card->body()->addWidget(new CardTitle(...));
//     card->body()->addWidget(new InnerScroll(env, list), 1);
class InnerScroll : public QWidget {
public:
    // Takes ownership of `content`.
    InnerScroll(const ViewEnv& env, QWidget* content, QWidget* parent = nullptr);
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

    QWidget* inner;
    ThinScrollView* scroll = nullptr;
};
