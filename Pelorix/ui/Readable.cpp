#include "ui/Readable.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QLayout>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <typeinfo>

using namespace Qt::StringLiterals;

namespace {

constexpr char hiddenProperty[] = "pelorixHiddenFromReaders";

const Readable* readableOf(const QObject* object)
{
    return dynamic_cast<const Readable*>(object);
}

void inLayoutOrder(const QLayout* layout, QList<QWidget*>& out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget())
            out.append(w);
        else if (const QLayout* inner = item->layout())
            inLayoutOrder(inner, out);
    }
}

// The child widgets a reader is shown, in the order the widget's layouts place them (rows kept
// by identity are made later than what follows them), the others after them in the order they
// were made; windows, hidden ones and decoration left out.
QList<QWidget*> shownChildren(const QWidget* widget)
{
    QList<QWidget*> ordered;
    if (const QLayout* layout = widget->layout())
        inLayoutOrder(layout, ordered);
    for (QObject* o : widget->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !ordered.contains(w))
            ordered.append(w);
    QList<QWidget*> shown;
    for (QWidget* w : std::as_const(ordered))
        if (w->parentWidget() == widget && !w->isWindow() && !w->isHidden() &&
            !Readable::hiddenFromReaders(w))
            shown.append(w);
    return shown;
}

QStringList present(const QStringList& texts)
{
    QStringList kept;
    for (const QString& t : texts)
        if (!t.trimmed().isEmpty())
            kept.append(t);
    return kept;
}

// A text a widget paints, as a node of its own below the widget's.
class PaintedText : public QAccessibleInterface {
public:
    PaintedText(QWidget* widget, qsizetype index) : widget(widget), index(index) {}

    bool isValid() const override { return widget && index < texts().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        QAccessibleInterface* p = parent();
        return p ? p->window() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return widget ? QAccessible::queryAccessibleInterface(widget.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? texts().at(index) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        QAccessibleInterface* p = parent();
        return p ? p->rect() : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        s.invisible = !widget || !widget->isVisible();
        return s;
    }

private:
    QStringList texts() const
    {
        const Readable* r = readableOf(widget.data());
        return r ? present(r->reading().texts) : QStringList();
    }

    QPointer<QWidget> widget;
    qsizetype index;
};

// The interface of every Readable widget: its own role and name, then its painted texts, then
// the child widgets a reader is shown.
class ReadableInterface : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ReadableInterface(QWidget* widget) : QAccessibleWidget(widget) {}
    ~ReadableInterface() override
    {
        for (QAccessible::Id id : std::as_const(nodes))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAccessible::Role role() const override { return reading().role; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (reading().role == QAccessible::NoRole)
            s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        if (!own.isEmpty())
            return own;
        const Readable::Reading r = reading();
        switch (t) {
        case QAccessible::Name:
            return r.name;
        case QAccessible::Description:
            return present(r.texts).join(u", "_s);
        case QAccessible::Value:
            return r.value ? present(r.texts).value(0) : QString();
        default:
            return {};
        }
    }

    int childCount() const override
    {
        return int(paintedCount() + shownChildren(widget()).size());
    }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        const qsizetype painted = paintedCount();
        if (index < painted)
            return node(index);
        const QList<QWidget*> children = shownChildren(widget());
        return index - painted < children.size()
                   ? QAccessible::queryAccessibleInterface(children.at(index - painted))
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (!child->object()) {
            for (qsizetype i = 0; i < std::min(nodes.size(), paintedCount()); ++i)
                if (QAccessible::accessibleInterface(nodes[i]) == child)
                    return int(i);
            return -1;
        }
        const qsizetype at =
            shownChildren(widget()).indexOf(qobject_cast<QWidget*>(child->object()));
        return at < 0 ? -1 : int(paintedCount() + at);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface && reading().value)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QStringList actionNames() const override
    {
        const Readable* r = readableOf(widget());
        return (r ? r->actions() : QStringList()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        auto* r = dynamic_cast<Readable*>(widget());
        if (r && r->actions().contains(action))
            r->act(action);
        else
            QAccessibleWidget::doAction(action);
    }

    QVariant currentValue() const override { return reading().value.value_or(0) * 100; }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    Readable::Reading reading() const
    {
        const Readable* r = readableOf(widget());
        return r ? r->reading() : Readable::Reading{};
    }
    qsizetype paintedCount() const { return present(reading().texts).size(); }
    QAccessibleInterface* node(qsizetype index) const
    {
        while (nodes.size() <= index)
            nodes.append(QAccessible::registerAccessibleInterface(
                new PaintedText(widget(), nodes.size())));
        return QAccessible::accessibleInterface(nodes[index]);
    }

    mutable QList<QAccessible::Id> nodes;
};

// A plain box of a layout (not a window): the filler a reader passes by, showing only what it
// may show.
class BoxInterface : public QAccessibleWidget {
public:
    explicit BoxInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) {}

    int childCount() const override { return int(shownChildren(widget()).size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> children = shownChildren(widget());
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children.at(index))
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(shownChildren(widget()).indexOf(qobject_cast<QWidget*>(child->object())))
                     : -1;
    }
};

// Answers for the widgets of the kit and for plain boxes; everything else (buttons, scroll
// areas, the classes that bring their own interface) is left to the factories after it.
QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (readableOf(object))
        return new ReadableInterface(widget);
    if (typeid(*widget) == typeid(QWidget) && !widget->isWindow())
        return new BoxInterface(widget);
    return nullptr;
}

} // namespace

Readable::Readable()
{
    [[maybe_unused]] static const bool installed = (QAccessible::installFactory(&factory), true);
}

void Readable::hideFromReaders(QWidget* widget)
{
    widget->setProperty(hiddenProperty, true);
}

bool Readable::hiddenFromReaders(const QWidget* widget)
{
    if (widget->property(hiddenProperty).toBool())
        return true;
    const Readable* r = readableOf(widget);
    return r && r->reading().role == QAccessible::NoRole;
}

void Readable::announce(QWidget* widget)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
