/*
 * Builds the menu entries as plain data first, then turns them into actions that put their text on
 * the clipboard.
 */
#include "ui/IssueCopyMenu.h"

#include "common/Text.h"
#include "health/IssueGuide.h"
#include "ui/Pasteboard.h"

#include <QMenu>

using namespace Qt::StringLiterals;

namespace IssueCopyMenu {

QList<Item> items(const QList<Issue>& issues)
{
    if (issues.isEmpty())
        return {};
    if (issues.size() == 1)
        return {{u"Скопировать"_s, issues.first().text}};
    // The third field marks the divider, so three issues give five items.
    QList<Item> out{{u"Скопировать все для Claude"_s, IssueGuide::report(issues)}, {{}, {}, true}};
    for (const Issue& issue : issues)
        out << Item{u"Скопировать: "_s + cut(issue.text), issue.text};
    return out;
}

QString cut(const QString& text)
{
    return Text::cut(text, 60);
}

void fill(QMenu* menu, const QList<Item>& items)
{
    for (const Item& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        // Titles hold outside text; "&" would otherwise mark a shortcut letter.
        QString title = item.title;
        // Only the title is escaped; the copied text keeps its single "&".
        title.replace(u'&', u"&&"_s);
        const QString copies = item.copies;
        // The text is captured by value, because the item list may be gone when the action is
        // triggered.
        QObject::connect(menu->addAction(title), &QAction::triggered, menu, [copies] { Pasteboard::put(copies); });
    }
}

} // namespace IssueCopyMenu
