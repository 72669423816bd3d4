#pragma once

#include <QAccessible>

class QString;
class QWidget;

// A popup a reader finds from the application. Qt leaves popup windows out of the
// application's children (a menu reaches a reader by its focus events alone), so review and
// "where am I" from the application never came to a popover, its heading or its hint. A marked
// popup is, while shown, a child of the application after its windows, read with the role and
// name given, its parent the application.
//
//     ReadablePopup::mark(window, QAccessible::Dialog, u"Проблемы"_s);
namespace ReadablePopup {

void mark(QWidget* popup, QAccessible::Role role, const QString& name);

} // namespace ReadablePopup
