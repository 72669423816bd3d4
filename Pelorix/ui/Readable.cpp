#include "ui/Readable.h"

#include "common/Text.h"
#include "ui/Surfaces.h"

#include <QAccessibleWidget>
#include <QLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr char hiddenProperty[] = "pelorixHiddenFromReaders";
constexpr char rowProperty[] = "pelorixRow";
constexpr char listProperty[] = "pelorixList";
constexpr char listNameProperty[] = "pelorixListName";

bool isRow(const QWidget* widget)
{
    return widget && widget->property(rowProperty).toBool();
}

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

QList<Readable::Painted> present(const QList<Readable::Painted>& texts)
{
    QList<Readable::Painted> kept;
    for (const Readable::Painted& t : texts)
        if (!t.text.trimmed().isEmpty())
            kept.append(t);
    return kept;
}

QStringList words(const QList<Readable::Painted>& texts)
{
    QStringList out;
    for (const Readable::Painted& t : texts)
        out.append(t.text);
    return out;
}

// A painted text as a reader is told it: a figure (or the dash of none) after its column's
// name, words ("нет ответа") as they are; then the word of the level its colour shows where the
// widget's own level (`owner`) does not say it already.
QString said(const Readable::Painted& t, std::optional<Level> owner)
{
    static const QRegularExpression figure(uR"(\d|^\s*[—–]\s*$)"_s);
    QString out = Readable::spoken(t.text);
    if (!t.column.isEmpty() && figure.match(t.text).hasMatch())
        out = Readable::spoken(t.column) + u' ' + out;
    if (t.level && t.level != owner)
        out += u", "_s + Readable::levelWord(*t.level);
    return out;
}

// A percent as a text shows it: "61%", "95,5%".
QString percentText(double percent)
{
    const double whole = std::round(percent);
    return (std::abs(percent - whole) < 1e-9 ? QString::number(qint64(whole))
                                             : Text::fixed(percent, 1)) +
           u'%';
}

// What a reader hears after the name: the word of the level the colour shows, then the
// further texts but the name itself (for a row, whose name holds its texts, the word alone).
// The worst level a colour shows inside a row: a reader hears the row's worst level once.
std::optional<Level> innerLevel(const QWidget* widget)
{
    std::optional<Level> worst;
    for (QWidget* child : shownChildren(widget)) {
        std::optional<Level> l = innerLevel(child);
        if (const Readable* r = readableOf(child); r && r->reading().level)
            l = l ? std::max(*l, *r->reading().level) : r->reading().level;
        if (l)
            worst = worst ? std::max(*worst, *l) : l;
    }
    return worst;
}

QString description(const QWidget* widget, const Readable::Reading& r, bool row)
{
    QStringList parts;
    std::optional<Level> level = r.level;
    if (row)
        if (const std::optional<Level> inner = innerLevel(widget))
            level = std::max(level.value_or(*inner), *inner);
    if (level)
        parts.append(Readable::levelWord(*level));
    if (row)
        return parts.join(u", "_s);
    // A bar's share, in the percent a text shows of it (else in whole percent), unless its own
    // texts say it.
    const QList<Readable::Painted> texts = present(r.texts);
    if (r.value && !Readable::shownPercent(words(texts), *r.value))
        parts.append(r.shown ? percentText(*r.shown)
                             : QString::number(std::llround(*r.value * 100)) + u'%');
    const QString name = Readable::spoken(r.name);
    for (const Readable::Painted& t : texts)
        if (const QString w = said(t, r.level); w != name)
            parts.append(w);
    return parts.join(u", "_s);
}

// The name of a list that has none of its own: the title of its section, the last heading
// before it in reading order within its card, else the card's own name.
QString lastHeading(const QWidget* widget);
QString listName(const QWidget* list)
{
    if (const QString named = list->property(listNameProperty).toString(); !named.isEmpty())
        return Readable::spoken(named);
    const QWidget* on = list;
    for (const QWidget* w = list->parentWidget(); w && !on->isWindow();
         on = w, w = w->parentWidget()) {
        const QList<QWidget*> children = shownChildren(w);
        for (qsizetype i = children.indexOf(const_cast<QWidget*>(on)) - 1; i >= 0; --i)
            if (const QString title = lastHeading(children[i]); !title.isEmpty())
                return title;
        if (dynamic_cast<const Card*>(w))
            if (const QString card = readableOf(w)->reading().name; !card.isEmpty())
                return Readable::spoken(card);
    }
    return {};
}

QString lastHeading(const QWidget* widget)
{
    const QList<QWidget*> children = shownChildren(widget);
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        if (!dynamic_cast<const Card*>(children[i]))
            if (const QString title = lastHeading(children[i]); !title.isEmpty())
                return title;
    if (const Readable* r = readableOf(widget)) {
        const Readable::Reading reading = r->reading();
        if (reading.role == QAccessible::Heading)
            return Readable::spoken(widget->accessibleName().isEmpty() ? reading.name
                                                                       : widget->accessibleName());
    }
    return {};
}

// A ListItem of the kit inside a row of a list (the row a widget of its own around it) is part
// of that row, not a second row of the same place.
bool insideRow(const QWidget* widget)
{
    for (const QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (isRow(w))
            return true;
        if (w->property(listProperty).toBool())
            return false;
    }
    return false;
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
        if (t != QAccessible::Name || !isValid())
            return {};
        const Readable* r = readableOf(widget.data());
        return said(texts().at(index), r ? r->reading().level : std::nullopt);
    }
    void setText(QAccessible::Text, const QString&) override {}
    // Where it is painted, within its widget; a text without a place covers the widget.
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRectF at = texts().at(index).at;
        const QRect own = widget->rect();
        const QRect painted = at.isEmpty() ? own : at.toAlignedRect() & own;
        return QRect(widget->mapToGlobal(painted.topLeft()), painted.size());
    }
    // It labels the widget that paints it: part of that control or item, not a text of its own
    // beside them.
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        QAccessibleInterface* p = parent();
        if (!p || !(match & QAccessible::Labelled))
            return {};
        return {{p, QAccessible::Labelled}};
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        s.invisible = !widget || !widget->isVisible();
        s.offscreen = !s.invisible && !Readable::showing(widget, rect());
        return s;
    }

private:
    QList<Readable::Painted> texts() const
    {
        const Readable* r = readableOf(widget.data());
        return r ? present(r->reading().texts) : QList<Readable::Painted>();
    }

    QPointer<QWidget> widget;
    qsizetype index;
};

// The interface of every Readable widget: its own role and name, then its painted texts, then
// the child widgets a reader is shown.
class ReadableInterface : public QAccessibleWidget {
public:
    explicit ReadableInterface(QWidget* widget) : QAccessibleWidget(widget) {}
    ~ReadableInterface() override
    {
        for (QAccessible::Id id : std::as_const(nodes))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAccessible::Role role() const override
    {
        const QAccessible::Role own = reading().role;
        // A box of the kit that holds the rows of a list is that list.
        if (own == QAccessible::Client && widget()->property(listProperty).toBool())
            return QAccessible::List;
        if (own == QAccessible::ListItem && !isRow(widget()) && insideRow(widget()))
            return QAccessible::Client;
        return own;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (reading().role == QAccessible::NoRole)
            s.invisible = true;
        // A row of a list is reached by the arrows while another row is the list's stop.
        if (isRow(widget()))
            s.focusable = true;
        s.offscreen = !s.invisible && !Readable::showing(widget(), rect());
        return s;
    }
    // A widget's own accessible name or description stands for what it paints (a heading in
    // capitals read as its word); a tooltip does not stand for the level and texts.
    QString text(QAccessible::Text t) const override
    {
        const Readable::Reading r = reading();
        switch (t) {
        case QAccessible::Name:
            if (!widget()->accessibleName().isEmpty())
                return Readable::spoken(widget()->accessibleName());
            if (isRow(widget()))
                return Readable::wholeText(widget());
            if (r.name.isEmpty() && role() == QAccessible::List)
                return listName(widget());
            return Readable::spoken(r.name);
        case QAccessible::Description:
            if (!widget()->accessibleDescription().isEmpty())
                return Readable::spoken(widget()->accessibleDescription());
            return description(widget(), r, isRow(widget()));
        case QAccessible::Value:
            return r.value && !present(r.texts).isEmpty() ? said(present(r.texts).first(), r.level)
                                                          : QString();
        default:
            return Readable::spoken(QAccessibleWidget::text(t));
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

    // A text inside a tile or a row (the nearest readable thing around it, not a card) is part
    // of that, as the texts it paints itself are: a reader does not hear it again beside it.
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto out = QAccessibleWidget::relations(match);
        if (!(match & QAccessible::Labelled) || reading().role != QAccessible::StaticText)
            return out;
        for (QWidget* w = widget()->parentWidget(); w; w = w->parentWidget())
            if (const Readable* r = readableOf(w)) {
                const Readable::Reading group = r->reading();
                if (group.role == QAccessible::Client)
                    continue;
                if (!dynamic_cast<const Card*>(w))
                    out.append({QAccessible::queryAccessibleInterface(w), QAccessible::Labelled});
                break;
            }
        return out;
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

    // A box that holds the rows of a list is that list; a box that is a row is read as one.
    QAccessible::Role role() const override
    {
        if (isRow(widget()))
            return QAccessible::ListItem;
        return widget()->property(listProperty).toBool() ? QAccessible::List : QAccessible::Client;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (isRow(widget()))
                return Readable::wholeText(widget());
            if (role() == QAccessible::List)
                return listName(widget());
        }
        if (t == QAccessible::Description && isRow(widget()))
            return description(widget(), {}, true);
        return Readable::spoken(QAccessibleWidget::text(t));
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (isRow(widget()))
            s.focusable = true;
        s.offscreen = !s.invisible && !Readable::showing(widget(), rect());
        return s;
    }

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

// Answers for the widgets of the kit and for plain boxes: a QWidget, a box of the kit that adds
// no meta-object of its own (a scroll view, its overlay), a plain scroll area inside one; so
// each says it is showing only where it shows. Everything else (buttons, the classes that bring
// their own interface) is left to the factories after it.
QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (readableOf(object))
        return new ReadableInterface(widget);
    const QMetaObject* kind = object->metaObject();
    if ((kind == &QWidget::staticMetaObject || kind == &QScrollArea::staticMetaObject) &&
        !widget->isWindow())
        return new BoxInterface(widget);
    return nullptr;
}

} // namespace

Readable::Texts::Texts(const QStringList& texts)
{
    for (const QString& t : texts)
        append(Painted(t));
}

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

QString Readable::levelWord(Level level)
{
    switch (level) {
    case Level::ok:
        return u"норма"_s;
    case Level::warn:
        return u"предупреждение"_s;
    case Level::bad:
        break;
    }
    return u"критичная"_s;
}

QString Readable::wholeText(const QWidget* widget)
{
    // A text told twice (a row's name that is also one of its painted texts) is told once.
    QStringList parts;
    const auto add = [&parts](const QString& t) {
        if (!t.trimmed().isEmpty() && !parts.contains(t))
            parts.append(t);
    };
    const std::function<void(const QWidget*)> read = [&](const QWidget* w) {
        if (const Readable* r = readableOf(w)) {
            const Reading reading = r->reading();
            add(spoken(w->accessibleName().isEmpty() ? reading.name : w->accessibleName()));
            for (const Painted& t : present(reading.texts))
                add(said(t, reading.level));
        } else if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(
                       const_cast<QWidget*>(w))) {
            add(spoken(i->text(QAccessible::Name)));
        }
        for (QWidget* child : shownChildren(w))
            read(child);
    };
    read(widget);
    return parts.join(u", "_s);
}

void Readable::markRow(QWidget* widget)
{
    widget->setProperty(rowProperty, true);
}

void Readable::markList(QWidget* list)
{
    list->setProperty(listProperty, true);
}

void Readable::nameList(QWidget* list, const QString& title)
{
    list->setProperty(listNameProperty, title);
}

bool Readable::showing(const QWidget* widget, const QRect& at)
{
    // Each widget cuts what it holds to its own rectangle, the window and a scroll view's
    // viewport among them.
    QRect seen = at;
    QPoint origin = widget ? widget->mapToGlobal(QPoint()) : QPoint();
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        seen &= QRect(origin, w->size());
        if (seen.isEmpty())
            return false;
        if (w->isWindow())
            break;
        origin -= w->pos();
    }
    return widget != nullptr;
}

void Readable::setName(QWidget* widget, const QString& name)
{
    widget->setAccessibleName(spoken(name));
}

void Readable::setDescription(QWidget* widget, const QString& description)
{
    widget->setAccessibleDescription(spoken(description));
}

QString Readable::spoken(const QString& shown)
{
    // In this order: a restart count and a bound before the signs they use, a range and a lone
    // dash before the dashes between parts.
    static const QRegularExpression restarts(uR"(↻\s*(\d+))"_s);
    static const QRegularExpression atLeast(uR"(≥\s*)"_s), atMost(uR"(≤\s*)"_s);
    static const QRegularExpression range(
        uR"((?<![\d,.:])(\d+(?:[,:]\d+)?)\s*[–—]\s*(\d+(?:[,:]\d+)?))"_s);
    static const QRegularExpression lone(uR"((^|,)\s*[—–]\s*(?=,|$))"_s);
    static const QRegularExpression towards(uR"(\s*[→⟶➔➜]\s*)"_s);
    static const QRegularExpression from(uR"(\s*[←⟵]\s*)"_s);
    static const QRegularExpression marks(
        uR"(\s*(?:[·•‣∙⋅●◦|—–\x{2190}-\x{21FF}\x{27F0}-\x{27FF}]|\s-\s)\s*)"_s);
    static const QRegularExpression parted(uR"((?<=\S)[ \x{00A0}]{2,}(?=\S))"_s);
    static const QRegularExpression commas(uR"(\s*(?:,\s*){2,})"_s);
    static const QRegularExpression ends(uR"(^[\s,]+|[\s,]+$)"_s);
    if (shown.isEmpty())
        return shown;
    QString out;
    qsizetype done = 0;
    for (auto it = restarts.globalMatch(shown); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qint64 n = m.captured(1).toLongLong();
        out += shown.sliced(done, m.capturedStart() - done) + QString::number(n) + u' ' +
               Text::plural(n, u"перезапуск"_s, u"перезапуска"_s, u"перезапусков"_s);
        done = m.capturedEnd();
    }
    out += shown.sliced(done);
    out.replace(atLeast, u"не меньше "_s).replace(atMost, u"не больше "_s);
    out.replace(range, uR"(от \1 до \2)"_s);
    out.replace(lone, uR"(\1 нет данных)"_s);
    out.replace(towards, u" в "_s).replace(from, u" из "_s);
    out.replace(marks, u", "_s);
    out.replace(parted, u", "_s);
    out.replace(commas, u", "_s);
    out.replace(ends, QString());
    return out;
}

std::optional<double> Readable::shownPercent(const QStringList& texts, double share)
{
    static const QRegularExpression percent(u"(\\d+(?:,\\d+)?)\\s?%"_s);
    for (const QString& t : texts)
        for (auto it = percent.globalMatch(t); it.hasNext();) {
            const double shown = it.next().captured(1).replace(u',', u'.').toDouble();
            if (std::abs(shown - share * 100) <= 1.5)
                return shown;
        }
    return std::nullopt;
}
