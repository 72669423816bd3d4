#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// What a widget that paints its own texts tells a screen reader. A component of the kit derives
// from it beside QWidget and says, from what it paints now, its role, its name and the further
// texts it paints in reading order; each further text is a named node of its own below it, so
// a card built from the kit reads whole. The role NoRole leaves the widget and all below it out
// of the tree (a dot, an icon beside a text). Plain layout boxes stay the fillers a reader
// skips.
//
//     Readable::Reading reading() const override
//     {
//         return {QAccessible::ListItem, current.title, {current.subtitle, current.value}};
//     }
class Readable {
public:
    struct Reading {
        QAccessible::Role role = QAccessible::Grouping;
        QString name;
        // Further painted texts, in reading order; empty ones are left out.
        QStringList texts;
        // A meter's or a bar's share, 0 ... 1: offered as its value (in percent).
        std::optional<double> value;
    };

    Readable();
    virtual ~Readable() = default;
    Readable(const Readable&) = delete;
    Readable& operator=(const Readable&) = delete;

    virtual Reading reading() const = 0;
    // What a reader may do with a control beside giving it the focus (QAccessibleActionInterface
    // names: press, showMenu ...), and doing one of them.
    virtual QStringList actions() const { return {}; }
    virtual void act(const QString& action) { Q_UNUSED(action); }

    // Keeps a widget that is not Readable (an icon, a decoration of a container) out of the tree.
    static void hideFromReaders(QWidget* widget);
    // Whether a reader is shown `widget` at all.
    static bool hiddenFromReaders(const QWidget* widget);
    // Tells a listening reader that what `widget` reads changed.
    static void announce(QWidget* widget);
};
