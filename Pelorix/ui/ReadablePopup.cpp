#include "ui/ReadablePopup.h"

#include "ui/Readable.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace {

constexpr char roleProperty[] = "pelorixPopupRole";

bool marked(const QObject* object)
{
    return object && object->isWidgetType() && object->property(roleProperty).isValid();
}

// The marked popups now shown.
QList<QWidget*> shownPopups()
{
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::Popup && w->isVisible() && marked(w))
            out.append(w);
    return out;
}

// Qt's application, with the shown popups after its windows.
class Application : public QAccessibleApplication {
public:
    int childCount() const override
    {
        return QAccessibleApplication::childCount() + int(shownPopups().size());
    }
    QAccessibleInterface* child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        if (index < 0)
            return nullptr;
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QWidget*> popups = shownPopups();
        return index - windows < popups.size()
                   ? QAccessible::queryAccessibleInterface(popups.at(index - windows))
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (const int window = QAccessibleApplication::indexOfChild(child); window >= 0)
            return window;
        const qsizetype at =
            child ? shownPopups().indexOf(qobject_cast<QWidget*>(child->object())) : -1;
        return at < 0 ? -1 : QAccessibleApplication::childCount() + int(at);
    }
};

// The popup itself: its role and name, below the application rather than the widget it opened
// from (which does not count it among its children).
class Popup : public QAccessibleWidget {
public:
    explicit Popup(QWidget* popup)
        : QAccessibleWidget(popup, QAccessible::Role(popup->property(roleProperty).toInt()))
    {
    }

    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(qApp);
    }
};

QAccessibleInterface* readApplication(const QString&, QObject* object)
{
    return object && object == qApp ? new Application : nullptr;
}

// Asked before the toolkit's own widget factory, which answers for any widget.
QAccessibleInterface* readPopup(const QString&, QObject* object)
{
    return marked(object) && static_cast<QWidget*>(object)->isWindow()
               ? new Popup(static_cast<QWidget*>(object))
               : nullptr;
}

// A popup read before it was marked (as it was made) keeps the interface made then: it goes,
// and the next reader that asks gets ours.
void replaceEarlier(QWidget* popup)
{
    if (QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(popup);
        earlier && !dynamic_cast<Popup*>(earlier))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
}

// Before anything reads the application: the interface made for it stays for the whole run.
void install()
{
    QAccessible::installFactory(&readApplication);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)

namespace ReadablePopup {

void mark(QWidget* popup, QAccessible::Role role, const QString& name)
{
    [[maybe_unused]] static const bool installed = (QAccessible::installFactory(&readPopup), true);
    popup->setProperty(roleProperty, int(role));
    Readable::setName(popup, name);
    replaceEarlier(popup);
}

} // namespace ReadablePopup
