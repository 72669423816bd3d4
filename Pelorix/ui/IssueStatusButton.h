#pragma once

#include "common/Issue.h"
#include "ui/Animation.h"
#include "ui/Buttons.h"
#include "ui/Palette.h"

#include <QList>
#include <QPointer>
#include <QString>

class ActiveIssuesPopover;
class Store;
class UserDefaults;

// The issue pill of the header: a count badge in the worst level's colour and a noun, or a
// check and "Всё в порядке". A click, Space or Return opens the active-issues popover under it
// (from the keyboard with the focus on its first row); a secondary click, the Menu key or
// Shift+F10 offers the copy menu. Esc in the popover closes it and gives the focus back here.
class IssueStatusButton : public PlainButton {
    Q_OBJECT
public:
    struct Model {
        qsizetype total = 0;
        QString badge;             // the count; empty without issues
        double badgePadding = 0;   // on each side of a count of two digits or more
        ColorRole badgeRole = ColorRole::text;
        QString text;              // the noun alone, or "Всё в порядке"
        Tint textTint;
        double leadingPadding = 14;
        QString accessibleName;
        bool operator==(const Model&) const = default;
    };

    static Model build(const QList<Issue>& issues);

    IssueStatusButton(Store& store, UserDefaults& defaults, QWidget* parent = nullptr);
    ~IssueStatusButton() override;

    const Model& model() const { return current; }
    // A popover closing (by a click outside, say) counts as closed at once.
    bool isPresented() const { return popup && popup->isVisible(); }
    // The open popover's content; none while closed.
    ActiveIssuesPopover* popover() const;
    void setPresented(bool presented);
    // Opens the copy menu under the pill; from the keyboard with its first item highlighted.
    // Returns once the menu has closed.
    void openCopyMenu(bool fromKeyboard);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintLabel(QPainter& p, const QRectF& rect) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Window;
    void refresh();
    void closed();

    Store& store;
    UserDefaults& defaults;
    Model current;
    AnimatedValue presented;
    QPointer<QWidget> popup; // the Window while open
    // The Menu key comes both as a key and, on X11, as a context menu request: one menu.
    bool menuPending = false;
    bool menuOpen = false;
};
