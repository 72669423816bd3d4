#pragma once

// The accessible tree below a widget as a screen reader walks it: every shown node in reading
// order, its role, name and depth.

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace AccessibleTree {

struct Node {
    QAccessibleInterface* node;
    QAccessible::Role role;
    QString name;
    int depth;
    // Something a reader can act on: it takes the focus or offers an action.
    bool actionable;
};

inline void walk(QAccessibleInterface* node, int depth, QList<Node>& out)
{
    // What is not shown is not heard (a reader passes over invisible nodes).
    if (!node || !node->isValid() || node->state().invisible || depth > 64)
        return;
    const QAccessibleActionInterface* actions = node->actionInterface();
    const bool actionable =
        node->state().focusable || (actions && !actions->actionNames().isEmpty() &&
                                    actions->actionNames() != QStringList{
                                        QAccessibleActionInterface::setFocusAction()});
    out.append({node, node->role(), node->text(QAccessible::Name), depth, actionable});
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), depth + 1, out);
}

inline QList<Node> read(QWidget* root)
{
    QList<Node> out;
    walk(QAccessible::queryAccessibleInterface(root), 0, out);
    return out;
}

inline QStringList names(QWidget* root)
{
    QStringList all;
    for (const Node& n : read(root))
        if (!n.name.isEmpty())
            all.append(n.name);
    return all;
}

inline QString dump(const QList<Node>& nodes)
{
    QString text;
    for (const Node& n : nodes)
        text += QString(n.depth * 2, u' ') + QString::number(n.role, 16) + u' ' + n.name +
                (n.actionable ? QStringLiteral(" [acts]") : QString()) + u'\n';
    return text;
}

} // namespace AccessibleTree
