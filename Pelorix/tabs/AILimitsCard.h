#pragma once

#include "limits/AILimit.h"
#include "ui/Keyed.h"
#include "ui/Surfaces.h"

#include <QDateTime>

class CardTitle;
class Label;
class QVBoxLayout;
class RowWalk;

// The AI assistants' usage limits: one block per service (name, plan, source) with a meter
// per quota window.
class AILimitsCard : public Card {
public:
    explicit AILimitsCard(QWidget* parent = nullptr);
    void setLimits(const QList<AILimit>& limits, const QDateTime& now);

private:
    CardTitle* title;
    Label* waiting;
    QVBoxLayout* blocks;
    KeyedWidgets keyed;
    QList<QWidget*> shown;
    RowWalk* walk;
};
