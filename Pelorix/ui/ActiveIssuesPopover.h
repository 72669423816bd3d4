#pragma once

#include "common/Issue.h"
#include "ui/CopyFeedback.h"
#include "ui/Keyed.h"
#include "ui/Palette.h"
#include "ui/ViewEnv.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CopyButton;
class IssueRow;
class Label;
class QVBoxLayout;
class Store;
class ThinScrollView;
class UserDefaults;

// The panel the issue pill opens: the counts by level, one row per issue with its
// explanation, copy buttons for an AI assistant's chat, and from a row a way to its tab.
// 460 wide, as tall as its content; a list taller than 520 scrolls (in snapshot mode it never
// does, and the picture grows with the list). Tab goes from the copy-all button through each
// row's header and its buttons, ↑/↓ from row to row, Return presses the focused button; the
// focused row is kept in sight.
class ActiveIssuesPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 460;
    static constexpr double listCap = 520;

    // One group of the counts line: its dot and "2 критичных".
    struct Count {
        ColorRole dot = ColorRole::bad;
        QString text;
        bool operator==(const Count&) const = default;
    };
    static QList<Count> counts(const QList<Issue>& issues);
    // The height the list is shown at: all of it when it fits the room offered (at most 520),
    // else that room, scrolled. Snapshot mode shows all of it.
    static double listHeight(double content, double offered, bool snapshot);
    static QString hint();

    // `close` is asked for when a row opens its tab. `expanded`: the rows shown open at first.
    ActiveIssuesPopover(Store& store, std::function<void()> close, QSet<QString> expanded, ViewEnv env,
                        UserDefaults& defaults, QWidget* parent = nullptr);

    // The Store's list, which the popover follows by itself.
    void setIssues(const QList<Issue>& issues);
    const QList<Issue>& shownIssues() const { return issues; }
    // The room the window can give the list; the cap of 520 applies below it.
    void setListRoom(double room);
    // Painted behind the content; none by default (the window paints its own).
    void setBackground(std::optional<QColor> colour);

    const QSet<QString>& expandedKeys() const { return expanded; }
    CopyFeedback& feedback() { return copies; }
    CopyButton* copyAllButton() const { return copyAll; }
    QList<IssueRow*> rows() const;
    IssueRow* row(const QString& key) const;
    // The list's scroll view; absent in snapshot mode and without issues.
    ThinScrollView* scrollView() const { return scroll; }
    // Opens or closes a row.
    void toggle(const QString& key);
    // The keyboard's way in: the first row, or the copy-all button without rows.
    void focusFirst();
    // The title, a heading for accessibility.
    QWidget* title() const { return heading; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

signals:
    // The content's height changed; the window follows.
    void resized();

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void fitList();
    int fittedListHeight() const;
    void followRows();
    void copy(const QString& key, const QString& text);
    void orderFocus();
    // The row holding the focus, or -1.
    qsizetype focusedRow() const;
    void focusRow(qsizetype index);
    bool handleKey(QKeyEvent* event);

    Store& store;
    std::function<void()> close;
    QSet<QString> expanded;
    ViewEnv env;
    UserDefaults& defaults;
    CopyFeedback copies;
    std::optional<QColor> background;
    double room = listCap;

    QList<Issue> issues;
    QWidget* heading;
    QWidget* countsLine;
    QList<QWidget*> countGroups;
    QList<Count> countsShown;
    CopyButton* copyAll;
    QWidget* empty;
    QWidget* listBox;
    QVBoxLayout* listRows;
    ThinScrollView* scroll = nullptr;
    QWidget* listArea;
    Label* hintLabel;
    KeyedWidgets keyed;
    QList<IssueRow*> shown;
    bool fitting = false;
    int announced = -1;
};
