#pragma once

#include "common/Level.h"

#include <QAccessible>
#include <QList>
#include <QRect>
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
    // covers the widget. A figure in a column is said after the column's name («Код 200»,
    // «Код нет данных» for a dash), words as they are; a text whose colour alone shows a level
    // is said with that level's word after it, unless the widget's own level is that level.
    struct Painted {
        Painted(const QString& text = {}, const QRectF& at = {}, const QString& column = {},
                std::optional<Level> level = std::nullopt)
            : text(text), at(at), column(column), level(level)
        {
        }
        Painted(const char16_t* text) : text(QString::fromUtf16(text)) {}
        QString text;
        QRectF at;
        QString column;
        std::optional<Level> level;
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
        // A meter's or a bar's share, 0 ... 1: said in percent (as its text shows it where
        // `shown` gives that) after its level. A reader cannot change it: it offers no value
        // to set, and so no action.
        std::optional<double> value;
        // A level its colour alone shows (a dot, a tinted bar): its word leads the description.
        std::optional<Level> level;
        // The percent its text shows, where a share's own would differ from it ("61%" of
        // 0.6043): the percent said.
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
    // What a reader is told for a text the picture shows: words and commas where it draws
    // symbols. «·» and other dots between parts and «—» between clauses become commas, «→» «в»,
    // a range «6–22%» «от 6 до 22%», a lone «—» «нет данных», «↻ 2» «2 перезапуска», «≥»
    // «не меньше», spaces that part figures a comma. Every name, description and value the
    // kit gives a reader goes through it, and so must any a widget sets itself (setName).
    static QString spoken(const QString& shown);
    // The accessible name and description of a widget that has no interface of the kit (a
    // button, a window), in a reader's words.
    static void setName(QWidget* widget, const QString& name);
    static void setDescription(QWidget* widget, const QString& description);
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
    // A list is named by the title of its section: the nearest heading before it in its card,
    // else the card's own name; `title` names it where its section's title is no heading (a
    // table's header row).
    static void nameList(QWidget* list, const QString& title);
    // Whether a reader is told that `widget`'s rectangle `at` (global coordinates) is showing:
    // some of it lies inside the window and every view around it that cuts what it holds
    // (a scroll view's viewport).
    static bool showing(const QWidget* widget, const QRect& at);
};
