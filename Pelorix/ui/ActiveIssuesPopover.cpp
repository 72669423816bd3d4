#include "ui/ActiveIssuesPopover.h"

#include "common/Text.h"
#include "config/DashboardTab.h"
#include "health/IssueGuide.h"
#include "platform/UserDefaults.h"
#include "store/Store.h"
#include "ui/CopyButton.h"
#include "ui/Icons.h"
#include "ui/IssueRow.h"
#include "ui/Label.h"
#include "ui/Pasteboard.h"
#include "ui/Readable.h"
#include "ui/ThemeFont.h"
#include "ui/ThinScrollView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int padding = 18;

// A symbol at a fixed size in a colour of the palette.
class Symbol : public QWidget {
public:
    Symbol(const QString& name, double side, ColorRole role) : name(name), role(role)
    {
        setFixedSize(int(side), int(side));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        Icons::paint(p, QRectF(rect()), name, Palette::color(role));
    }

private:
    QString name;
    ColorRole role;
};

// A level dot of the counts line.
class Dot : public QWidget {
public:
    explicit Dot(ColorRole role) : role(role) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::color(role));
        p.drawEllipse(QRectF(rect()));
    }

private:
    ColorRole role;
};

QHBoxLayout* hbox(QWidget* owner, int spacing)
{
    auto* line = new QHBoxLayout(owner);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    return line;
}

} // namespace

QList<ActiveIssuesPopover::Count> ActiveIssuesPopover::counts(const QList<Issue>& issues)
{
    const qsizetype bad = std::count_if(issues.begin(), issues.end(), [](const Issue& i) { return i.level == Level::bad; });
    const qsizetype others = issues.size() - bad;
    QList<Count> out;
    if (bad >= 1)
        out << Count{ColorRole::bad, QString::number(bad) + u' ' +
                                         Text::plural(bad, IssueRow::levelWord(Level::bad), u"критичных"_s, u"критичных"_s)};
    if (others >= 1)
        out << Count{ColorRole::warn, QString::number(others) + u' ' +
                                          Text::plural(others, IssueRow::levelWord(Level::warn), u"предупреждения"_s,
                                                       u"предупреждений"_s)};
    return out;
}

double ActiveIssuesPopover::listHeight(double content, double offered, bool snapshot)
{
    if (snapshot)
        return content;
    return std::min(content, std::min(offered, listCap));
}

QString ActiveIssuesPopover::hint()
{
    return u"Нажми на проблему, чтобы увидеть разбор. «Скопировать» кладёт всё, что известно, — можно сразу "
           u"вставить в чат с Claude."_s;
}

ActiveIssuesPopover::ActiveIssuesPopover(Store& s, std::function<void()> closeAction, QSet<QString> open,
                                         ViewEnv e, UserDefaults& d, QWidget* parent)
    : QWidget(parent), store(s), close(std::move(closeAction)), expanded(std::move(open)), env(e), defaults(d)
{
    setFixedWidth(width);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(14);
    // The height is the one for the fixed width; wrapped lines would otherwise ask for the
    // height they need at their narrowest.
    column->setSizeConstraint(QLayout::SetNoConstraint);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto* title = new Label(u"Проблемы"_s, ThemeFont::display(17));
    title->setHeading(true);
    heading = title;
    titles->addWidget(heading);
    countsLine = new QWidget;
    hbox(countsLine, 10)->addStretch(1);
    titles->addWidget(countsLine);
    head->addLayout(titles);
    head->addStretch(1);
    copyAll = new CopyButton(u"all"_s, u"Скопировать все"_s);
    connect(copyAll, &QAbstractButton::clicked, this, [this] { copy(u"all"_s, IssueGuide::report(issues)); });
    head->addWidget(copyAll, 0, Qt::AlignVCenter);
    column->addLayout(head);

    empty = new QWidget;
    auto* emptyLine = hbox(empty, 8);
    emptyLine->setContentsMargins(0, 6, 0, 6);
    const QFont emptyFont = ThemeFont::system(13);
    auto* check = new Symbol(u"checkmark.circle"_s, Icons::boxFor(13), ColorRole::secondary);
    Readable::hideFromReaders(check);
    emptyLine->addWidget(check);
    emptyLine->addWidget(new Label(u"Активных проблем нет"_s, emptyFont, {ColorRole::secondary}), 1);
    column->addWidget(empty);

    listBox = new QWidget;
    listRows = new QVBoxLayout(listBox);
    listRows->setContentsMargins(0, 0, 0, 0);
    listRows->setSpacing(6);
    // A picture never scrolls: the list is a plain stack there.
    if (env.snapshot) {
        listArea = listBox;
    } else {
        scroll = new ThinScrollView(env);
        scroll->setContent(listBox);
        // The rows take the focus; the area around them is no stop of its own.
        if (QScrollArea* area = scroll->area())
            area->setFocusPolicy(Qt::NoFocus);
        listArea = scroll;
    }
    column->addWidget(listArea);

    hintLabel = new Label(hint(), ThemeFont::system(11), {ColorRole::muted});
    hintLabel->setWrap(true);
    column->addWidget(hintLabel);
    column->addStretch(1);

    connect(&copies, &CopyFeedback::changed, this, [this] {
        copyAll->setCopied(copies.shows(copyAll->key()));
        for (IssueRow* r : std::as_const(shown))
            if (CopyButton* b = r->copyButton())
                b->setCopied(copies.shows(b->key()));
    });
    connect(&store, &Store::changed, this, [this](Store::Fields fields) {
        if (fields & Store::Field::issues)
            setIssues(store.issues());
    });
    setIssues(store.issues());
}

QList<IssueRow*> ActiveIssuesPopover::rows() const
{
    return shown;
}

IssueRow* ActiveIssuesPopover::row(const QString& key) const
{
    for (IssueRow* r : shown)
        if (r->issue().key == key)
            return r;
    return nullptr;
}

void ActiveIssuesPopover::toggle(const QString& key)
{
    if (expanded.contains(key))
        expanded.remove(key);
    else
        expanded.insert(key);
    refresh();
    // An opening row's line unfolds at once, before its first step.
    followRows();
}

void ActiveIssuesPopover::copy(const QString& key, const QString& text)
{
    Pasteboard::put(text);
    copies.copy(key);
}

void ActiveIssuesPopover::setIssues(const QList<Issue>& list)
{
    issues = list;
    refresh();
}

void ActiveIssuesPopover::refresh()
{
    const bool any = !issues.isEmpty();

    // Made anew only when they change, and shown at once: a layout shows a new widget a moment
    // later, and the line would be empty for a frame in between.
    if (const QList<Count> now = counts(issues); now != countsShown) {
        countsShown = now;
        qDeleteAll(countGroups);
        countGroups.clear();
        auto* line = static_cast<QHBoxLayout*>(countsLine->layout());
        for (const Count& c : now) {
            auto* group = new QWidget;
            auto* g = hbox(group, 5);
            // The colour says the level the count's noun says already.
            auto* dot = new Dot(c.dot);
            Readable::hideFromReaders(dot);
            g->addWidget(dot, 0, Qt::AlignVCenter);
            g->addWidget(new Label(c.text, ThemeFont::system(12), {ColorRole::secondary}));
            line->insertWidget(line->count() - 1, group);
            group->show();
            countGroups << group;
        }
    }
    countsLine->setVisible(any);
    copyAll->setVisible(any);
    empty->setVisible(!any);
    listArea->setVisible(any);
    hintLabel->setVisible(any);

    QStringList keys;
    for (const Issue& issue : std::as_const(issues))
        keys << issue.key;
    const QList<QWidget*> widgets = keyed.sync(
        keys,
        [this](qsizetype i) {
            auto* r = new IssueRow;
            const QString key = issues[i].key;
            auto* button = new CopyButton(key, u"Скопировать для Claude"_s);
            r->setCopyButton(button);
            connect(button, &QAbstractButton::clicked, this, [this, r, key] { copy(key, IssueGuide::report({r->issue()})); });
            connect(r, &IssueRow::toggle, this, [this, key] { toggle(key); });
            connect(r, &IssueRow::heightStepped, this, [this] { followRows(); });
            connect(r, &IssueRow::openTab, this, [this, r] {
                if (const std::optional<DashboardTab> tab = dashboardTabForIssue(r->issue().key)) {
                    defaults.setValue(u"dashboardTab"_s, toString(*tab));
                    if (close)
                        close();
                }
            });
            return r;
        },
        [this](QWidget* w, qsizetype i) {
            auto* r = static_cast<IssueRow*>(w);
            const Issue& issue = issues[i];
            r->set(issue, expanded.contains(issue.key), dashboardTabForIssue(issue.key).has_value());
            r->copyButton()->setCopied(copies.shows(issue.key));
        });
    shown.clear();
    for (QWidget* w : widgets) {
        listRows->removeWidget(w);
        listRows->addWidget(w);
        shown << static_cast<IssueRow*>(w);
    }
    orderFocus();
    fitList();
}

// Tab goes as the eye reads: the copy-all button, then each row's header and its buttons.
void ActiveIssuesPopover::orderFocus()
{
    QWidget* previous = copyAll;
    copyAll->installEventFilter(this);
    for (IssueRow* r : std::as_const(shown))
        for (QWidget* w : r->focusOrder()) {
            setTabOrder(previous, w);
            // Buttons move the focus along the chain with the arrows themselves; here the
            // arrows go from row to row.
            w->installEventFilter(this);
            previous = w;
        }
}

qsizetype ActiveIssuesPopover::focusedRow() const
{
    const QWidget* focus = focusWidget();
    for (qsizetype i = 0; focus && i < shown.size(); ++i)
        if (shown[i]->isAncestorOf(focus))
            return i;
    return -1;
}

void ActiveIssuesPopover::focusRow(qsizetype index)
{
    if (index < 0 || index >= shown.size())
        return;
    QWidget* head = shown[index]->header();
    head->setFocus(Qt::OtherFocusReason);
    if (scroll && scroll->area())
        scroll->area()->ensureWidgetVisible(shown[index], 0, 0);
}

void ActiveIssuesPopover::focusFirst()
{
    if (!shown.isEmpty())
        focusRow(0);
    else if (copyAll->isVisible())
        copyAll->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void ActiveIssuesPopover::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

bool ActiveIssuesPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->hasFocus())
        return handleKey(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

// ↑ and ↓ go from row to row (from outside the list to its first or last); Return and Enter
// press the focused button, as Space does.
bool ActiveIssuesPopover::handleKey(QKeyEvent* event)
{
    const int key = event->key();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key == Qt::Key_Down || key == Qt::Key_Up) && !shown.isEmpty()) {
        const qsizetype at = focusedRow();
        const qsizetype last = shown.size() - 1;
        if (key == Qt::Key_Down)
            focusRow(at < 0 ? 0 : std::min(at + 1, last));
        else
            focusRow(at < 0 ? last : std::max<qsizetype>(at - 1, 0));
        event->accept();
        return true;
    }
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget());
            button && isAncestorOf(button) && button->isEnabled()) {
            if (!event->isAutoRepeat())
                button->click();
            event->accept();
            return true;
        }
    }
    return false;
}

void ActiveIssuesPopover::setListRoom(double r)
{
    room = r;
    fitList();
}

void ActiveIssuesPopover::setBackground(std::optional<QColor> colour)
{
    background = colour;
    update();
}

// The list is shown whole while it fits; past the room (at most 520) it scrolls.
void ActiveIssuesPopover::fitList()
{
    if (fitting)
        return;
    fitting = true;
    if (scroll) {
        const int h = fittedListHeight();
        if (scroll->height() != h || scroll->minimumHeight() != h)
            scroll->setFixedHeight(h);
    }
    updateGeometry();
    fitting = false;
    const int h = heightForWidth(width);
    if (h != announced) {
        announced = h;
        emit resized();
    }
}

// The rows' own heights at the list's width: the scroll area's layout may not have caught up
// with a row that just opened.
int ActiveIssuesPopover::fittedListHeight() const
{
    const int w = width - 2 * padding;
    double content = listRows->spacing() * double(std::max<qsizetype>(shown.size() - 1, 0));
    for (const IssueRow* r : std::as_const(shown))
        content += r->heightForWidth(w);
    return int(std::ceil(listHeight(content, room, false)));
}

// A row's step of opening or closing: the list, the popover and its window take their heights
// for it before anything is painted, so no frame shows the window a step behind its rows.
void ActiveIssuesPopover::followRows()
{
    // Not yet shown, nothing is painted before the layouts' own turn.
    if (!isVisible())
        return;
    QWidget* frame = window();
    const QSize before = frame->size();
    // Each layout that takes its new size asks the one around it, by a posted request: all of
    // them now, from the rows out to the window (not deeper than a few boxes).
    const auto settle = [] {
        for (int depth = 0; depth < 8; ++depth)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    // The list's content is never taller than the list, even for a moment: a list that grows
    // takes its new height first, one that shrinks after its rows. Else it would run past the
    // list, show its scroll thumb, narrow its rows for the thumb and stay taller for frames.
    const bool shrinking = scroll && fittedListHeight() < scroll->height();
    if (shrinking)
        settle();
    fitList();
    settle();
    // A window that took a new size shows it with its new picture: the window system gets
    // both at once, not the size a frame ahead of what fills it.
    if (frame != this && frame->size() != before)
        frame->repaint();
}

bool ActiveIssuesPopover::event(QEvent* event)
{
    // Rows that open or close change the list's height from inside the scroll area.
    if (event->type() == QEvent::LayoutRequest && !fitting)
        QTimer::singleShot(0, this, [this] { fitList(); });
    return QWidget::event(event);
}

int ActiveIssuesPopover::heightForWidth(int w) const
{
    return layout()->totalHeightForWidth(w);
}

QSize ActiveIssuesPopover::sizeHint() const
{
    return {width, heightForWidth(width)};
}

void ActiveIssuesPopover::paintEvent(QPaintEvent*)
{
    if (!background)
        return;
    QPainter p(this);
    p.fillRect(rect(), *background);
}

