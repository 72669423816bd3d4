#pragma once

#include "ui/Animation.h"
#include "ui/ViewEnv.h"

#include <QTimer>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QScrollArea;
class QVBoxLayout;

// A vertical scroll view without the platform's scroll bars: a thin rounded thumb of its own at
// the trailing edge, faint at rest, wider and brighter while the pointer is over the view or
// the content moves, back at rest 0.9 s after the last movement. While the thumb shows, the
// content keeps 10 away from the trailing edge.
//
// The content takes the height of the view while its fixed parts fit (the inner scrolls in it
// give way, content that does not reach for the height keeps its own); else it keeps all of
// its natural height and scrolls as a whole.
//
// It is no stop of the Tab chain while it fits or holds a control the keyboard reaches; a view
// whose content runs past it with nothing to reach inside is one, named after its card (a
// column after the cards in it) and ringed while it has the focus. A control inside that takes
// the focus from the keyboard is scrolled into view. While the view is the stop, ↑/↓, PgUp/PgDn
// and Home/End scroll it, and go on to the view around it once it can go no further; with the
// focus on a control inside, those the control leaves only bring it back into view, so that
// no key scrolls the focus out of sight.
//
// In snapshot mode nothing scrolls: the content is a plain stack at its full height.
// Cards use InnerScroll, which builds on this; the issues popover uses it directly.
//
//     auto* scroll = new ThinScrollView(env);
//     scroll->setContent(list);
class ThinScrollView : public QWidget {
public:
    // Where the thumb goes, measured from the top and from the trailing edge of the view.
    struct Thumb {
        double y = 0;
        double length = 0;
        double width = 0;
        double trailingInset = 0; // the thumb's right edge lies this far inside the view
        double opacity = 0;
        bool operator==(const Thumb&) const = default;
    };

    // Absent while the content fits (not more than 1 taller than the view) or before the view has
    // a height. `active` runs from 0 (at rest) to 1 (hovered or moving).
    static std::optional<Thumb> thumb(double viewport, double content, double offset,
                                      double active);
    // How the thumb widens and brightens: an ease-out over 0.18 s; none under Reduce Motion.
    static std::optional<Animation> thumbAnimation();
    // A movement worth waking the thumb for: more than half a point.
    static bool moved(double previous, double next);
    // The height `content` is given at `width` in a room of `room`: the room while the
    // content's least height fits in it (all of the room when the content reaches for the
    // height, else no more than its natural height); else its natural height.
    static int fittedHeight(const QWidget* content, int width, int room);

    explicit ThinScrollView(const ViewEnv& env, QWidget* parent = nullptr);

    // Takes ownership; replaces any earlier content.
    void setContent(QWidget* content);
    QWidget* content() const { return inner; }
    // The scroll area, absent in snapshot mode.
    QScrollArea* area() const { return scroller; }

    bool hovering() const { return isHovering; }
    bool scrolling() const { return isScrolling; }
    // The pending timer that ends `scrolling`; one at most.
    const QTimer& idleTimer() const { return idle; }
    std::optional<Thumb> currentThumb() const;
    // Scrolls by a key (see above); false for another key, at the end the key points to, or
    // with the focus on a control inside (brought into view instead).
    bool scrollByKey(const QKeyEvent& key);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Overlay;
    class Ring;

    void reveal(QWidget* control);
    void followStop();
    QString cardName() const;
    void showRing();
    void offsetChanged(double offset);
    void noteMovement();
    void setActive();
    void refresh();
    void place();
    void repaintThumb();
    void tellSize();

    bool snapshot;
    QScrollArea* scroller = nullptr;
    QWidget* holder;
    QVBoxLayout* stack;
    QWidget* inner = nullptr;
    Overlay* overlay = nullptr;
    Ring* ring = nullptr;
    QTimer idle;
    AnimatedValue active;
    double offset = 0;
    bool isHovering = false;
    bool isScrolling = false;
    bool padded = false;
    bool placing = false;
    std::optional<Thumb> drawnThumb; // as the overlay last painted it
    QSize toldHint, toldLeast;       // as the card around this view last learnt them
};
