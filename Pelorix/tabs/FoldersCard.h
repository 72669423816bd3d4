#pragma once

#include "tabs/DisksModel.h"
#include "ui/Draw.h"
#include "ui/Readable.h"
#include "tabs/TabParts.h"
#include "ui/ModelView.h"

class Bar;
class Chip;

// The watched folders of the feed "folders": totals by kind, then each folder largest first.
class FoldersCard : public TabParts::ListCard {
public:
    explicit FoldersCard(const ViewEnv& env, QWidget* parent = nullptr);
    void setModel(const DisksModel::Folders& model);

private:
    QList<StatTile*> tiles;
};

// One folder: name, kind and size; its bar against the largest; volume and last change.
class FolderRow : public ModelView<DisksModel::Folder>, public Readable {
public:
    Reading reading() const override;
    explicit FolderRow(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {200, sizeHint().height()}; }

protected:
    void changed(const Model& old) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QList<Draw::Piece> pieces() const;
    Chip* chip;
    Bar* bar;
};
