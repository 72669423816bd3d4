#pragma once

#include "tabs/AgentsModel.h"
#include "ui/Readable.h"
#include "ui/Keyed.h"
#include "ui/Surfaces.h"

class Label;
class QVBoxLayout;

// Who hands work to whom: one line of agent chips per chain.
class AgentFlowCard : public Card {
public:
    explicit AgentFlowCard(QWidget* parent = nullptr);
    void setChains(const QList<QList<AgentsModel::Chip>>& chains);

private:
    Label* independent;
    QVBoxLayout* lines;
    QList<QWidget*> shown;
};

// One chain, its chips at their natural size with an arrow before every one but the first.
class ChainLine : public QWidget, public Readable {
public:
    Reading reading() const override;
    explicit ChainLine(QWidget* parent = nullptr);
    void setChips(const QList<AgentsModel::Chip>& chips);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

    static double chipWidth(const AgentsModel::Chip& chip);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<AgentsModel::Chip> chips;
};
