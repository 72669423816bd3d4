#pragma once

#include "common/Issue.h"

#include <QList>
#include <QString>

class QMenu;

// The context menu of the issue pill: the issue texts, and with two or more issues the report
// of them all, copied to the clipboard without feedback.
namespace IssueCopyMenu {

struct Item {
    QString title;
    QString copies; // the text put on the clipboard
    bool separator = false;
    bool operator==(const Item&) const = default;
};

// None for no issues; one item for one; the report, a divider and an item per issue for more.
QList<Item> items(const QList<Issue>& issues);
// An issue text for a menu title: whole below 61 user-perceived characters, else its first 59
// and "…".
QString cut(const QString& text);
// Fills `menu` with the items; each copies its text when triggered.
void fill(QMenu* menu, const QList<Item>& items);

} // namespace IssueCopyMenu
