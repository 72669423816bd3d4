#pragma once

#include "tabs/SitesModel.h"
#include "ui/Readable.h"
#include "ui/ModelView.h"
#include "ui/Surfaces.h"
#include "ui/ViewEnv.h"

#include <array>

class CardTitle;
class GroupedList;
class Label;
class MiniSpark;

// The table card of the sites tab: a header row over one row per site, and the note that the
// path from this machine is broken.
class SitesTable : public Card {
public:
    explicit SitesTable(const ViewEnv& env, QWidget* parent = nullptr);
    void setModel(const SitesModel::Model& model);
    GroupedList* list() const { return rows; }

    // Left edge and width of the six columns (site, code, response, day line, uptime, SSL) in a
    // row `width` wide.
    static std::array<std::pair<double, double>, 6> columns(double width);

private:
    GroupedList* rows;
    Label* note;
    QWidget* noteBox;
};

// One site: click opens it, the context menu opens it or copies its address.
class SiteRow : public ModelView<SitesModel::Row>, public Readable {
public:
    Reading reading() const override;
    explicit SiteRow(QWidget* parent = nullptr);
    // "https://" and the host, alone on the clipboard.
    static void copyAddress(const QString& host);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changed(const Model& old) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    MiniSpark* spark;
};
