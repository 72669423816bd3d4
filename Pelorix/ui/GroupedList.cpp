#include "ui/GroupedList.h"

#include "ui/Label.h"
#include "ui/RowWalk.h"
#include "ui/Surfaces.h"
#include "ui/ThemeFont.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

GroupedList::GroupedList(const QString& empty, QWidget* parent)
    : QWidget(parent), column(new QVBoxLayout(this)),
      emptyText(new Label(empty, ThemeFont::system(13), {ColorRole::muted})),
      walker(new RowWalk(this, [this] { return shown; }))
{
    column->setContentsMargins(0, 0, 0, 0);
    // The gap between rows is where the hairline goes.
    column->setSpacing(1);
    auto* emptyBox = new QWidget;
    auto* emptyLayout = new QVBoxLayout(emptyBox);
    emptyLayout->setContentsMargins(14, 14, 14, 14);
    emptyLayout->addWidget(emptyText);
    column->addWidget(emptyBox);
    emptyText->setWrap(true);
    // Preferred, not Maximum: a box layout caps Maximum at the size hint, the height of the
    // empty text at its natural width, and would cut the lines it wraps onto when narrower.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void GroupedList::setEmptyText(const QString& empty)
{
    emptyText->setText(empty);
}

void GroupedList::setRows(const QStringList& keys, const std::function<QWidget*(qsizetype)>& make,
                          const std::function<void(QWidget*, qsizetype)>& refresh)
{
    QList<QWidget*> now = keyed.sync(keys, make, refresh);
    // The same rows in the same order: each repaints itself if its model changed.
    if (now == shown)
        return;
    shown = std::move(now);
    walker->refresh();
    // Re-place every row so the layout order is the list order.
    for (QWidget* row : shown)
        column->removeWidget(row);
    for (QWidget* row : shown) {
        column->addWidget(row);
        row->show();
    }
    emptyText->parentWidget()->setVisible(shown.isEmpty());
    update();
}

void GroupedList::setListRows(const QList<std::pair<QString, ListRow::Model>>& rows)
{
    QStringList keys;
    for (const auto& row : rows)
        keys << row.first;
    setRows(
        keys, [](qsizetype) { return new ListRow; },
        [&](QWidget* w, qsizetype i) { static_cast<ListRow*>(w)->setModel(rows[i].second); });
}

void GroupedList::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    Surfaces::paintTile(p, rect(), 16, event->rect());
    for (qsizetype i = 1; i < shown.size(); ++i)
        p.fillRect(QRectF(0, shown[i]->geometry().top() - 1, width(), 1), Palette::hairline());
}

Readable::Reading GroupedList::reading() const
{
    return {shown.isEmpty() ? QAccessible::Client : QAccessible::List};
}
