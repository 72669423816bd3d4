#pragma once

#include <QPoint>
#include <QString>

class QWidget;

// The context menu of the server cards: an ssh login in a terminal, or the address copied.
namespace CardActions {

// Without a configuration (`enabled` false) the menu has no items and is not shown.
void showSSHMenu(QWidget* owner, const QPoint& at, bool enabled, const QString& target,
                 const QString& key, const QString& address);
// Clears the clipboard, then puts one plain string on it.
void copy(const QString& text);

} // namespace CardActions
