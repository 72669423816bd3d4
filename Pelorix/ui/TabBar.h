#pragma once

#include "common/Level.h"
#include "config/DashboardTab.h"
#include "ui/Animation.h"
#include "ui/Buttons.h"
#include "ui/Palette.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class QAccessibleInterface;

#include <functional>
#include <optional>

// One tab of the strip: icon, title when the strip has room for it, and a level dot while the
// tab has issues. The selected tab sits on a raised chip with the accent bar under it; a new
// selection brings the chip, the bar and the bold title in with the look's animation.
class TabButton : public PlainButton {
    Q_OBJECT
public:
    struct Model {
        DashboardTab tab = DashboardTab::mac;
        QString title;
        QString icon;
        bool selected = false;
        Level level = Level::ok;
        bool label = true;
        // The dot's colour; absent for a tab without issues.
        std::optional<ColorRole> dot;
        QString tooltip;
        bool operator==(const Model&) const = default;
    };

    static Model build(DashboardTab tab, bool selected, Level level, bool label);

    // The widths a button is made of, so the strip can be measured without a display.
    struct Metrics {
        std::function<double(DashboardTab tab, bool selected)> titleWidth;
        double iconWidth = 0;
    };
    static double idealWidth(const Model& model, const Metrics& metrics);
    // The widths of the fonts this button paints with.
    static Metrics fontMetrics();

    explicit TabButton(QWidget* parent = nullptr);
    void setModel(const Model& model);
    const Model& model() const { return current; }
    // 0 ... 1: how far the chip, the bar and the bold title are in.
    double selectionAmount() const { return selection.value(); }

    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& p, const QRectF& rect) override;

private:
    Model current;
    AnimatedValue selection;
};

// The strip of the ten tabs on a tile background. It shows the first of three rows that fits
// its width: every title, the selected title only, icons only. A new selection moves the
// buttons to their new widths with the look's animation.
//
// For the keyboard and a screen reader it is a page tab list of page tabs, one stop of the Tab
// chain: the selected tab takes the focus, ←/→ (and ↑/↓) choose the tab before or after it,
// Home and End the first and the last; the focus follows the choice.
class TabBar : public QWidget {
    Q_OBJECT
public:
    enum class Variant { allTitles, selectedTitle, iconsOnly };

    // The buttons of one row, in tab order.
    static QList<TabButton::Model> row(DashboardTab selection, const QHash<DashboardTab, Level>& levels,
                                       Variant variant);
    // The row's ideal width: the buttons 4 apart, 4 of padding around them.
    static double rowWidth(const QList<TabButton::Model>& buttons, const TabButton::Metrics& metrics);
    static Variant fit(double width, DashboardTab selection, const QHash<DashboardTab, Level>& levels,
                       const TabButton::Metrics& metrics);

    explicit TabBar(QWidget* parent = nullptr);
    void set(DashboardTab selection, const QHash<DashboardTab, Level>& levels);
    Variant variant() const { return shownVariant; }
    DashboardTab selection() const { return selected; }
    TabButton* button(DashboardTab tab) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the buttons are on their way to new places.
    bool moving() const { return travel.value() < 1; }

signals:
    // A click on a tab; the frame decides what is shown.
    void chosen(DashboardTab tab);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Accessible;
    class TabAccessible;
    static QAccessibleInterface* accessibleFor(const QString& className, QObject* object);
    void place(bool animated = false);
    void followFocus(DashboardTab old);
    void step();

    QList<TabButton*> buttons;
    QList<QRectF> from, to; // each button's place before and after a move
    AnimatedValue travel;
    DashboardTab selected = DashboardTab::mac;
    QHash<DashboardTab, Level> levels;
    Variant shownVariant = Variant::allTitles;
};
