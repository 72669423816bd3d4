#pragma once

#include "tabs/SitesModel.h"
#include "ui/Draw.h"
#include "ui/Readable.h"
#include "ui/ModelView.h"
#include "ui/Surfaces.h"
#include "ui/ViewEnv.h"

#include <QPoint>

#include <array>
#include <optional>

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
    // Their titles, as the header row paints them.
    static const std::array<QString, 6>& titles();

private:
    GroupedList* rows;
    Label* note;
    QWidget* noteBox;
};

// One site: click opens it, the context menu opens it or copies its address. From the keyboard
// the rows are one stop of the list (GroupedList), Return or Space opens the site, the Menu key
// or Shift+F10 the context menu. A screen reader finds a link named by the host with its
// figures, each figure below it and said after its column's title.
class SiteRow : public ModelView<SitesModel::Row>, public Readable {
public:
    explicit SiteRow(QWidget* parent = nullptr);
    Reading reading() const override;
    QStringList actions() const override;
    void act(const QString& action) override;
    // "https://" and the host, alone on the clipboard.
    static void copyAddress(const QString& host);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The context menu, at `at` (global), or under the host with its first item chosen (from
    // the keyboard).
    void showMenu(std::optional<QPoint> at = std::nullopt);

protected:
    void changed(const Model& old) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<Draw::Piece> pieces() const;
    MiniSpark* spark;
};
