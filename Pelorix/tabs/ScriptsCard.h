#pragma once

#include "tabs/BotsModel.h"
#include "tabs/TabParts.h"
#include "ui/Readable.h"

class Label;
class ListRow;

// The scheduled scripts of the feed "scripts", in file order.
class ScriptsCard : public TabParts::ListCard {
public:
    explicit ScriptsCard(const ViewEnv& env, QWidget* parent = nullptr);
    void setModel(const QList<BotsModel::Script>& scripts, const std::optional<FeedNotice>& notice);
};

// A script's row, and under a failed run what went wrong.
class ScriptRow : public QWidget, public Readable {
public:
    explicit ScriptRow(QWidget* parent = nullptr);
    void setModel(const BotsModel::Script& script);
    Reading reading() const override;

private:
    ListRow* row;
    Label* detail;
    QWidget* detailBox;
};
