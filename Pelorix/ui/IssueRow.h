#pragma once

#include "common/Issue.h"
#include "ui/Animation.h"
#include "ui/CopyButton.h"
#include "ui/IssueCopyMenu.h"
#include "ui/Palette.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class CopyButton;
class QAbstractButton;
class QVBoxLayout;
class ThemedButton;

// One issue in the popover: a header with the level badge, the guide's title and the issue's
// line, and, opened, what the issue means, its facts, the numbered steps, the copy button and
// the button to the issue's tab. Whether it is open is the popover's business.
class IssueRow : public QWidget {
    Q_OBJECT
public:
    struct Model {
        QString key;
        Level level = Level::warn;
        QString badgeSymbol;
        ColorRole levelRole = ColorRole::warn;
        QString title;
        std::optional<QString> text; // only when it differs from the title
        QString meaning;
        QStringList facts;
        QStringList steps;
        std::optional<QString> openTabTitle; // "Открыть «Серверы»"
        bool open = false;
        // The header as a reader hears it: the level word, the title and the line, and what a
        // press does.
        QString accessibleName;
        QString accessibilityHint;
        bool operator==(const Model&) const = default;
    };

    // A level as the popover's counts name it: the reader's word of a bad issue, else the
    // warning's.
    static QString levelWord(Level level);

    // `hasOpenTab`: the popover gives the row an action to the issue's tab.
    static Model build(const Issue& issue, bool open, bool hasOpenTab);
    // The row's own context menu: the report of this issue, and its line.
    static QList<IssueCopyMenu::Item> menuItems(const Issue& issue);

    explicit IssueRow(QWidget* parent = nullptr);
    void set(const Issue& issue, bool open, bool hasOpenTab);
    // Shown first in the action line; the row takes it over.
    void setCopyButton(CopyButton* button);

    const Model& model() const { return current; }
    const Issue& issue() const { return shown; }
    QAbstractButton* header() const;
    QWidget* body() const { return details; }
    ThemedButton* openTabButton() const { return openTab_; }

    // The widgets Tab stops at, in order: the header, then the open row's buttons.
    QList<QWidget*> focusOrder() const;
    // 0 closed ... 1 open: how much of the body the row shows while it opens or closes.
    double openness() const { return reveal.value(); }

    // A closed row on one line: the real height comes from the width, and a scroll area that
    // asked the narrowest wrapping would make its content taller than the rows.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    CopyButton* copyButton() const { return copy; }

signals:
    void toggle();
    void openTab();
    // A step of opening or closing changed the row's height; what holds it follows at once.
    void heightStepped();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* event) override;

private:
    class Header;
    void rebuildBody();
    void place();
    void revealed();
    int bodyHeight(int width) const;

    Issue shown;
    Model current;
    Header* head;
    QWidget* details;
    QVBoxLayout* detailLines;
    QWidget* actions;
    QPointer<CopyButton> copy;
    ThemedButton* openTab_ = nullptr;
    AnimatedValue hover;
    AnimatedValue reveal;
    bool built = false;
};
