#pragma once

#include "common/Level.h"

#include <QAccessible>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

class QWidget;

// What a widget that paints its own texts tells a screen reader. A component of the kit derives
// from it beside QWidget and says, from what it paints now, its role, its name and the further
// texts it paints in reading order, each with the place it is painted at; each further text is
// a named node of its own below it, there on the screen, so a card built from the kit reads
// whole and review can place every text. The role NoRole leaves the widget and all below it out
// of the tree (a dot, an icon beside a text). Plain layout boxes stay the fillers a reader
// skips.
//
//     Readable::Reading reading() const override
//     {
//         const Places at = places(current);
//         return {QAccessible::ListItem, current.title,
//                 {{current.subtitle, at.subtitle}, {current.value, at.value}}};
//     }
class Readable {
public:
    // A painted text and where it is painted, in the widget's coordinates; without a place it
    // covers the widget.
    struct Painted {
        Painted(const QString& text = {}, const QRectF& at = {}) : text(text), at(at) {}
        Painted(const char16_t* text) : text(QString::fromUtf16(text)) {}
        QString text;
        QRectF at;
    };
    struct Texts : QList<Painted> {
        Texts() = default;
        Texts(std::initializer_list<Painted> texts) : QList<Painted>(texts) {}
        Texts(const QStringList& texts);
        Texts(const QList<Painted>& texts) : QList<Painted>(texts) {}
    };
    struct Reading {
        QAccessible::Role role = QAccessible::Grouping;
        QString name;
        // Further painted texts, in reading order; empty ones are left out.
        Texts texts;
        // A meter's or a bar's share, 0 ... 1: offered as its value (in percent, as its text
        // shows it where `shown` gives that).
        std::optional<double> value;
        // A level its colour alone shows (a dot, a tinted bar): its word leads the description.
        std::optional<Level> level;
        // The percent its text shows, where a share's own would differ from it ("61%" of
        // 0.6043): the value offered.
        std::optional<double> shown;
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

    // The word a level's colour stands for, as the issue counts say it: «норма»,
    // «предупреждение», «критичная».
    static QString levelWord(Level level);
    // Everything `widget` and the widgets in it show a reader, in reading order, joined by
    // ", ": its name, its texts, then each readable child's (a row of a list is read so).
    static QString wholeText(const QWidget* widget);
    // The percent of `share` that `texts` show ("61%" of 0.6043), where one of them shows it
    // (within a point and a half of it, as rounding and a whole figure make it).
    static std::optional<double> shownPercent(const QStringList& texts, double share);
    // Marks `widget` as a row of a list a reader steps through: it is named by its whole text
    // (wholeText) and is focusable; `list` reads as a list where it reads as nothing else.
    static void markRow(QWidget* widget);
    static void markList(QWidget* list);
};
