#pragma once

#include "ui/Surfaces.h"

class Label;

// The notice of a feed that supplies no data: what is missing, and which file of the settings
// folder would supply it.
//
//     new FeedEmpty(u"агенты и их задачи"_s, u"agents"_s);   // names feeds/agents.json
class FeedEmpty : public Tile {
public:
    FeedEmpty(const QString& what, const QString& feed, QWidget* parent = nullptr);

    static QString headline(const QString& what);
    static QString source(const QString& feed);

private:
    Label* what;
    Label* feed;
};
