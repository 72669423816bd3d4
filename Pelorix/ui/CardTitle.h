#pragma once

#include "ui/Readable.h"

#include <QString>
#include <QWidget>

// The header row of a card: icon, title, and a short muted note at the right edge. The title
// keeps its width before the note gives way. 16 of space below it is part of it.
//
//     card->body()->addWidget(new CardTitle(u"server.rack"_s, vps.name, ageText));
//     title->setTrailing(dataAgeText(age));   // later, in place
class CardTitle : public QWidget, public Readable {
public:
    explicit CardTitle(const QString& icon = {}, const QString& title = {},
                       const QString& trailing = {}, QWidget* parent = nullptr);
    void set(const QString& icon, const QString& title, const QString& trailing);
    void setTrailing(const QString& trailing);
    QString title() const { return heading; }
    QString trailing() const { return note; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    Reading reading() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString icon;
    QString heading;
    QString note;
};
