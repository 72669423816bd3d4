/*
 * Shows the state of the Store as a column of rows in two steps: a static builder turns the Store
 * and a point in time into a plain value model, and a second step writes that model into widgets
 * created once in the constructor. A change in the Store marks the panel stale; a visible panel
 * rebuilds at once, a hidden one when it is next shown. A model equal to the current one is
 * dropped before it touches a widget. Between rebuilds a timer renews only the age row. The old
 * model has to stay in place until the new one is applied, because the two are compared on the
 * way.
 */
#include "ui/MenuBarPanel.h"

#include "common/Formatters.h"
#include "common/Text.h"
#include "store/Store.h"
#include "ui/Buttons.h"
#include "ui/Label.h"
#include "ui/MenuBarLabel.h"
#include "ui/Pasteboard.h"
#include "ui/Readable.h"
#include "ui/StatusDot.h"
#include "ui/Surfaces.h"
#include "ui/SwitchToggle.h"
#include "ui/ThemeFont.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Both the number of row widgets made in the constructor and the cap on the issue lines in
// build(), so row i and line i always belong together.
constexpr qsizetype shownIssues = 5;
// The age counts in seconds but moves in steps of this interval: without a Store change, 5 s stays
// on screen until it becomes 15 s.
constexpr int ageRedrawMs = 10'000;
// A share of the full meter, on the same 0 to 1 scale as the used share passed beside it.
constexpr double meterWarnAt = 0.85;

Tint tintOf(ColorRole role)
{
    return Tint{role};
}

// A switch row: the title over its hint at the left, the switch at the right.
QWidget* switchRow(const QString& name, Label*& hint, SwitchToggle*& toggle)
{
    // The row has no parent yet; the layout the caller adds it to takes ownership. The hint and
    // the switch go back through the reference parameters, while the title is reachable only by
    // its object name.
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    auto* title = new Label({}, ThemeFont::system(13, QFont::DemiBold));
    title->setObjectName(name + u"Title"_s);
    hint = new Label({}, ThemeFont::system(11), tintOf(ColorRole::secondary));
    hint->setObjectName(name + u"Hint"_s);
    hint->setWrap(true, 2);
    column->addWidget(title);
    column->addWidget(hint);
    line->addLayout(column, 1);
    toggle = new SwitchToggle;
    toggle->setObjectName(name + u"Toggle"_s);
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

void setSwitch(QWidget* row, Label* hint, SwitchToggle* toggle,
               const std::optional<MenuBarPanelModel::Switch>& model)
{
    // Without a model the row is only hidden and keeps its old texts; they are overwritten before
    // it is shown again.
    row->setVisible(model.has_value());
    if (!model)
        return;
    // Relies on the name switchRow() gave the title: the row's own name plus "Title". Renaming the
    // row afterwards would make this lookup return null.
    row->findChild<Label*>(row->objectName() + u"Title"_s)->setText(model->title);
    hint->setText(model->hint);
    hint->setTint(model->hintTint);
    Readable::setName(toggle, model->title);
    toggle->setChecked(model->on);
}

// A hairline across the panel.
class Divider : public QWidget {
public:
    Divider()
    {
        setObjectName(u"divider"_s);
        setFixedHeight(1);
        // Takes the full width the column offers, while the height stays at one pixel.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Palette::hairline());
    }
};

} // namespace

QString MenuBarPanel::countText(qsizetype count)
{
    // Zero has its own sentence; other counts get the number and the noun form that Text::plural()
    // picks for it.
    if (count == 0)
        return u"Всё в порядке"_s;
    return QString::number(count) + u' ' + Text::plural(count, u"проблема"_s, u"проблемы"_s, u"проблем"_s);
}

MenuBarPanel::Model::Line MenuBarPanel::ageLine(const QDateTime& updated, const QDateTime& now)
{
    // Whole seconds, the fraction dropped toward zero.
    const qint64 s = updated.msecsTo(now) / 1000;
    // 59.9 s counts as 59 and stays in seconds, 60 s becomes 1 minute, and 179 s is still 2
    // minutes. When the data's time lies ahead of the clock, s is negative and the text shows 0.
    Model::Line line;
    line.text = s > 59 ? u"обновлено "_s + QString::number(s / 60) + u" мин назад"_s
                       : u"обновлено "_s + QString::number(std::max<qint64>(s, 0)) + u" с назад"_s;
    // The tint goes by seconds, not by the rounded minutes: 180 s and 181 s both read as 3
    // minutes, but only the second is a warning.
    line.tint = tintOf(s < 181 ? ColorRole::muted : ColorRole::warn);
    return line;
}

QString MenuBarPanel::memoryText(quint64 used, quint64 total)
{
    return MenuBarLabel::gigabytes(used) + u" из "_s + MenuBarLabel::gigabytes(total) + u" ГБ"_s;
}

MeterDrawing MenuBarPanel::macMeter(const MemoryInfo& memory)
{
    // The colour level comes from the free percentage, not from the used share that fills the bar:
    // 30 and up is ok, 15 to 29 is warn, below 15 is bad.
    const quint64 used = memory.used();
    const Level level = memory.freePercent >= 30   ? Level::ok
                        : memory.freePercent >= 15 ? Level::warn
                                                   : Level::bad;
    // A total of 0 is raised to 1 for the division only; the text still shows the reported total.
    return Meter::build(u"Память Mac: "_s + memory.pressure(),
                        double(used) / double(std::max<quint64>(memory.total, 1)),
                        memoryText(used, memory.total), meterWarnAt, level);
}

MeterDrawing MenuBarPanel::vpsMeter(quint64 used, quint64 total)
{
    // No level is passed here, unlike for the Mac: there is no free percentage to derive one from.
    return Meter::build(u"VPS: память"_s, double(used) / double(std::max<quint64>(total, 1)),
                        memoryText(used, total), meterWarnAt);
}

std::optional<MeterDrawing> MenuBarPanel::limitMeter(const AILimit& limit, const QDateTime& now)
{
    // Windows without a figure are skipped. The comparison is strict, so of two windows used
    // equally the earlier one stays.
    const LimitWindow* top = nullptr;
    for (const LimitWindow& w : limit.windows)
        if (w.used && (!top || *w.used > *top->used))
            top = &w;
    if (!top)
        return std::nullopt;
    const double used = *top->used;
    // The label also serves as the row's key in apply(), so it has to tell one limit's window from
    // another's.
    const QString label =
        limit.name == u"Antigravity"_s ? top->label : limit.name + u": "_s + top->label;
    // A figure that is only a lower bound gets the sign in front: 0.4 becomes "≥40%". At 1 and
    // above the sign is dropped, since the quota is used up either way.
    QString text = (top->atLeast && used < 1 ? u"≥"_s : QString()) +
                   QString::number(std::llround(used * 100)) + u'%';
    // The time left is counted from the caller's `now`, in seconds with the fraction kept. As only
    // the age row has a timer, this text moves on with the next refresh().
    if (top->resetsAt)
        text += u" · через "_s + durationText(double(now.msecsTo(*top->resetsAt)) / 1000.0);
    return Meter::build(label, used, text, meterWarnAt);
}

QString MenuBarPanel::stationHint(StationMicControl::State state, const QString& detail)
{
    using State = StationMicControl::State;
    switch (state) {
    case State::streaming:
        return u"сейчас слушает"_s;
    case State::lingering:
        return u"дослушивает 30 с — нажми снова, подхватит сразу"_s;
    case State::broken:
        return detail.isEmpty() ? u"Станция сбоит — нужна перезагрузка"_s : detail;
    case State::rebooting:
        return u"перезагружается — около минуты"_s;
    // These states share the general hint after the switch, which also serves any value not listed
    // here.
    case State::noDriver:
    case State::idle:
    case State::error:
        break;
    }
    return u"включится, когда приложение включит микрофон"_s;
}

QList<MenuBarPanel::Model::Copy> MenuBarPanel::copies(const Model& model, qsizetype row)
{
    // An empty list means there is no menu; showMenu() relies on that for a row that no longer has
    // an issue.
    QList<Model::Copy> out;
    if (row < 0 || row >= model.issues.size())
        return out;
    out.append({u"Скопировать"_s, model.issues[row].text});
    // Covers the issues beyond the visible rows too, because allTexts is built from the whole
    // list.
    if (model.allTexts)
        out.append({u"Скопировать все"_s, *model.allTexts});
    return out;
}

std::optional<QString> MenuBarPanel::appVersion()
{
    // Evaluated once, at the first call, and kept for the life of the process. The first panel's
    // constructor already gets here through refresh(), so the application version has to be set
    // before that.
    static const std::optional<QString> version = []() -> std::optional<QString> {
        const QString v = QCoreApplication::applicationVersion();
        if (v.isEmpty())
            return std::nullopt;
        return v;
    }();
    return version;
}

MenuBarPanel::Model MenuBarPanel::build(const Store& store, const QDateTime& now)
{
    Model m;
    const QList<Issue>& issues = store.issues();
    m.worst = store.worstLevel();
    // Counts every issue text, not just the lines shown: with seven issues the header says seven
    // over five rows.
    m.count = countText(store.issueTexts().size());
    m.demo = store.isDemo();
    // One line per issue, whatever a server put into a text; the copies too.
    for (qsizetype i = 0; i < std::min(issues.size(), shownIssues); ++i)
        m.issues.append({issues[i].key, Text::oneLine(issues[i].text), issues[i].level});
    // With a single issue the row's own copy command already gives the same text, so the second
    // command is left out.
    if (issues.size() >= 2) {
        QStringList lines;
        for (const QString& text : store.issueTexts())
            lines.append(Text::oneLine(text));
        m.allTexts = lines.join(u'\n');
    }
    m.fleetLine = store.summaryLine();
    for (const AILimit& limit : store.ai())
        if (std::optional<MeterDrawing> meter = limitMeter(limit, now))
            m.limits.append(*meter);
    if (store.mac())
        m.macMemory = macMeter(store.mac()->memory);
    if (store.vps())
        m.vpsMemory = vpsMeter(store.vps()->ramUsed, store.vps()->ramTotal);
    if (store.hasStation()) {
        const bool broken = store.mic().state == StationMicControl::State::broken;
        m.station = Model::Switch{store.stationIsDefaultInput(), u"Станция — микрофон Mac"_s,
                                  stationHint(store.mic().state, store.mic().detail),
                                  tintOf(broken ? ColorRole::warn : ColorRole::secondary)};
        // Set only inside this branch, so the reboot button cannot appear without the Station's
        // row.
        m.reboot = broken;
    }
    if (store.hasTelegram()) {
        const std::optional<QString>& failure = store.telegramFailure();
        m.telegram = Model::Switch{
            store.telegramAlerts(), u"Уведомления в Telegram"_s,
            failure ? u"не отправлено: "_s + *failure : u"только о новых проблемах"_s,
            tintOf(failure ? ColorRole::warn : ColorRole::secondary)};
    }
    // The first entry is taken as it comes; nothing is sorted here, so the choice rests on the
    // order the Store keeps.
    if (!store.subs().isEmpty())
        m.payment = store.subs().first().name + u" — "_s + dueText(store.subs().first().daysLeft);
    if (store.remoteUpdated())
        m.age = ageLine(*store.remoteUpdated(), now);
    if (const std::optional<QString> v = appVersion())
        m.version = u"версия "_s + *v;
    return m;
}

MenuBarPanel::MenuBarPanel(Store& store, std::function<void()> openWindow, QWidget* parent)
    : QWidget(parent), store(store), openWindow(std::move(openWindow)),
      clock([] { return QDateTime::currentDateTime(); }), ageTimer(new QTimer(this))
{
    // `width` is the class constant, which hides QWidget::width() throughout this class.
    setFixedWidth(width);
    // Qt no longer clears the background before painting, so paintEvent() has to cover the whole
    // rectangle or old pixels would remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);

    // 1: the worst level and the count. The panel paints the dot into the room left for it,
    // so that its halo may reach into the margin while the dot lines up with the rows.
    header = new QWidget;
    header->setObjectName(u"header"_s);
    auto* headLine = new QHBoxLayout(header);
    headLine->setContentsMargins(0, 0, 0, 0);
    headLine->setSpacing(8);
    count = new Label({}, ThemeFont::display(14));
    count->setObjectName(u"count"_s);
    demoTag = new DemoTag;
    demoTag->setObjectName(u"demoTag"_s);
    headLine->addSpacing(16); // the dot and its gap: no layout spacing beside a spacer
    headLine->addWidget(count, 1);
    headLine->addWidget(demoTag);
    column->addWidget(header);

    // 2: the first issues, each with its copy menu.
    for (qsizetype i = 0; i < shownIssues; ++i) {
        auto* row = new Label({}, ThemeFont::system(12));
        row->setObjectName(u"issue"_s + QString::number(i));
        row->setWrap(true);
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position arrives in the row's coordinates, while a menu needs screen coordinates.
        // Only the index is captured, so the menu offers the issue that stands in this row at the
        // moment of the click.
        connect(row, &QWidget::customContextMenuRequested, this,
                [this, i, row](const QPoint& at) { showMenu(i, row->mapToGlobal(at)); });
        issueRows.append(row);
        column->addWidget(row);
    }

    // 3: the fleet's one line.
    fleet = new Label({}, ThemeFont::system(12), tintOf(ColorRole::secondary));
    fleet->setObjectName(u"fleetLine"_s);
    fleet->setWrap(true);
    column->addWidget(fleet);

    // 4-6: the quotas and the two memories.
    limitBox = new QWidget;
    limitBox->setObjectName(u"limits"_s);
    auto* limitColumn = new QVBoxLayout(limitBox);
    limitColumn->setContentsMargins(0, 0, 0, 0);
    // Same gap as in the outer column, so the quota meters line up evenly with the memory meters
    // below.
    limitColumn->setSpacing(12);
    column->addWidget(limitBox);
    macMemory = new Meter;
    macMemory->setObjectName(u"macMemory"_s);
    column->addWidget(macMemory);
    vpsMemory = new Meter;
    vpsMemory->setObjectName(u"vpsMemory"_s);
    column->addWidget(vpsMemory);

    // 7: the Station, with its reboot button while it is broken.
    station = switchRow(u"station"_s, stationHintLabel, stationToggle);
    column->addWidget(station);
    // `this->` is needed in these handlers: the constructor's parameter hides the member and is
    // not captured. The click only passes the choice to the Store; the row itself is written from
    // the model.
    connect(stationToggle, &SwitchToggle::clicked, this,
            [this](bool on) { this->store.setStationDefaultInput(on); });
    reboot = new ThemedButton(ThemedButton::Kind::prominentPrimary, u"Перезагрузить Станцию"_s);
    reboot->setObjectName(u"reboot"_s);
    reboot->setSymbol(u"arrow.clockwise"_s);
    reboot->setFont(ThemeFont::system(13, QFont::DemiBold));
    reboot->setToolTip(u"Перезагрузка по сети, без шнура. Алиса будет недоступна около минуты."_s);
    connect(reboot, &QPushButton::clicked, this, [this] { this->store.stationMic().rebootStation(); });
    column->addWidget(reboot, 0, Qt::AlignLeft);

    // 8: Telegram.
    telegram = switchRow(u"telegram"_s, telegramHint, telegramToggle);
    column->addWidget(telegram);
    connect(telegramToggle, &SwitchToggle::clicked, this,
            [this](bool on) { this->store.setTelegramAlerts(on); });

    // 9: the next payment.
    payment = new QWidget;
    payment->setObjectName(u"payment"_s);
    auto* payLine = new QHBoxLayout(payment);
    payLine->setContentsMargins(0, 0, 0, 0);
    payLine->setSpacing(8);
    auto* payTitle = new Label(u"Ближайший платёж"_s, ThemeFont::system(12), tintOf(ColorRole::secondary));
    payTitle->setKeepWidth(true);
    payLine->addWidget(payTitle);
    // The payment takes the rest of the line and gives way at its end.
    paymentText = new Label({}, ThemeFont::system(12));
    paymentText->setObjectName(u"paymentText"_s);
    paymentText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    payLine->addWidget(paymentText, 1);
    column->addWidget(payment);

    // 10: the age of the remote data.
    age = new Label({}, ThemeFont::system(11), tintOf(ColorRole::muted));
    age->setObjectName(u"dataAge"_s);
    column->addWidget(age);

    // 11, 12: a divider, then the dashboard, the version and quitting.
    column->addWidget(new Divider);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    auto* open = new ThemedButton(ThemedButton::Kind::primary, u"Открыть дашборд"_s);
    open->setObjectName(u"openDashboard"_s);
    open->setFont(ThemeFont::system(13, QFont::DemiBold));
    // Outside a QDialog the default flag does not route Return to the button; keyPressEvent() does
    // that by calling the same function.
    open->setDefault(true);
    // The constructor's parameter was moved from in the initializer list, so only the member holds
    // the function. It may be empty, and then the click does nothing.
    connect(open, &QPushButton::clicked, this, [this] {
        if (this->openWindow)
            this->openWindow();
    });
    version = new Label({}, ThemeFont::system(11), tintOf(ColorRole::muted));
    version->setObjectName(u"version"_s);
    version->setKeepWidth(true);
    auto* quit = new ThemedButton(ThemedButton::Kind::secondary, u"Выйти"_s);
    quit->setObjectName(u"quit"_s);
    quit->setFont(ThemeFont::system(13, QFont::DemiBold));
    connect(quit, &QPushButton::clicked, this, [] { QCoreApplication::quit(); });
    bottom->addWidget(open);
    bottom->addStretch(1);
    bottom->addWidget(version);
    bottom->addWidget(quit);
    column->addLayout(bottom);

    // The flag is set before the visibility check: a hidden panel keeps it until showEvent(), a
    // visible one clears it in refresh().
    connect(&store, &Store::changed, this, [this] {
        stale = true;
        if (isVisible())
            refresh();
    });
    ageTimer->setInterval(ageRedrawMs);
    connect(ageTimer, &QTimer::timeout, this, [this] {
        if (this->store.remoteUpdated()) {
            const Model::Line line = ageLine(*this->store.remoteUpdated(), clock());
            // The model has to follow the label. Suppose "5 s" was built and the timer has moved
            // the label to "15 s"; if fresh data then gave "5 s" again, a model still at 5 would
            // compare equal, and the label would stay at 15.
            current.age = line;
            age->setText(line.text);
            age->setTint(line.tint);
        }
    });
    // Must come last, as apply() writes to every row widget created above.
    refresh();
}

void MenuBarPanel::setClock(std::function<QDateTime()> c)
{
    // The function must not be empty: refresh() calls it at once, and an empty std::function
    // throws std::bad_function_call.
    clock = std::move(c);
    refresh();
}

void MenuBarPanel::refresh()
{
    stale = false;
    Model next = build(store, clock());
    // `built` forces the first pass through even if the model equals a default one, because the
    // widgets have not been filled yet.
    if (built && next == current)
        return;
    built = true;
    // apply() compares the new model with `current`, so the assignment follows it. A slot called
    // directly by resized() therefore still sees the previous model in model().
    apply(next);
    current = std::move(next);
}

void MenuBarPanel::apply(const Model& m)
{
    // Measured before any row changes, for the comparison at the end.
    const QSize before = sizeHint();
    // The level's dot is painted by the panel itself, not by a child widget, so a new level needs
    // a repaint of the panel.
    if (m.worst != current.worst || !built)
        update();
    count->setText(m.count);
    demoTag->setVisible(m.demo);

    for (qsizetype i = 0; i < issueRows.size(); ++i) {
        Label* row = issueRows[i];
        row->setVisible(i < m.issues.size());
        if (i < m.issues.size()) {
            row->setText(m.issues[i].text);
            row->setTint(Tint{Palette::levelRole(m.issues[i].level)});
        }
    }

    fleet->setVisible(m.fleetLine.has_value());
    fleet->setText(m.fleetLine.value_or(QString()));

    QStringList keys;
    for (const MeterDrawing& meter : m.limits)
        keys << meter.label;
    // Two quota windows never share a label within the panel's three services.
    keys.removeDuplicates();
    // The meters are keyed by label rather than by position, while their object names are given
    // anew by position on each pass.
    const QList<QWidget*> meters = limitRows.sync(
        keys, [](qsizetype) { return new Meter; },
        [&](QWidget* w, qsizetype i) {
            w->setObjectName(u"limit"_s + QString::number(i));
            static_cast<Meter*>(w)->setModel(m.limits[i]);
        });
    auto* limitColumn = static_cast<QVBoxLayout*>(limitBox->layout());
    for (qsizetype i = 0; i < meters.size(); ++i) {
        // Inserting a widget that the layout already holds moves it, so walking the list from the
        // front leaves the meters in the model's order. show() ends the hidden state of a new
        // meter at once, so the sizeHint() below counts it.
        limitColumn->insertWidget(int(i), meters[i]);
        meters[i]->show();
    }
    // An empty box left visible would still cost the column one extra gap of 12.
    limitBox->setVisible(!meters.isEmpty());

    macMemory->setVisible(m.macMemory.has_value());
    if (m.macMemory)
        macMemory->setModel(*m.macMemory);
    vpsMemory->setVisible(m.vpsMemory.has_value());
    if (m.vpsMemory)
        vpsMemory->setModel(*m.vpsMemory);

    setSwitch(station, stationHintLabel, stationToggle, m.station);
    reboot->setVisible(m.reboot);
    setSwitch(telegram, telegramHint, telegramToggle, m.telegram);

    payment->setVisible(m.payment.has_value());
    paymentText->setText(m.payment.value_or(QString()));

    age->setVisible(m.age.has_value());
    if (m.age) {
        age->setText(m.age->text);
        age->setTint(m.age->tint);
    }
    // Covers an age that first appears while the panel is open. A running timer is left alone,
    // since start() would begin its interval anew.
    if (m.age && isVisible() && !ageTimer->isActive())
        ageTimer->start();

    version->setVisible(m.version.has_value());
    version->setText(m.version.value_or(QString()));

    // updateGeometry() tells a surrounding layout; the signal serves a panel that is a window of
    // its own, which no layout resizes.
    if (sizeHint() != before) {
        updateGeometry();
        emit resized();
    }
}

void MenuBarPanel::showMenu(qsizetype row, const QPoint& at)
{
    const QList<Model::Copy> items = copies(current, row);
    if (items.isEmpty())
        return;
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu outlives this function and deletes itself on closing.
    // Each action holds its own copy of the text, so a refresh while the menu is open does not
    // change what is copied.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Model::Copy& item : items)
        menu->addAction(item.title, menu, [text = item.text] { Pasteboard::put(text); });
    menu->popup(at);
}

QSize MenuBarPanel::sizeHint() const
{
    return {width, heightForWidth(width)};
}

int MenuBarPanel::heightForWidth(int w) const
{
    // Hidden rows take no room in the layout, so the height follows the rows shown. It is 0 as
    // long as there is no layout.
    return layout() ? layout()->totalHeightForWidth(w) : 0;
}

void MenuBarPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Surfaces::paintPage(p, rect(), QPointF(0.5, 0));
    // The header is a direct child, so its geometry is already in the panel's coordinates.
    const QRect head = header->geometry();
    // QRect::center() names a whole pixel, and the half moves to its middle: a header from 16 with
    // height 21 ends at 36, its centre is 26, and the dot sits at 26.5.
    StatusDot::paint(p, QPointF(head.left() + 4, head.center().y() + 0.5), current.worst);
}

void MenuBarPanel::showEvent(QShowEvent*)
{
    // Comes before the age check, because the rebuild can add or remove the age.
    if (stale)
        refresh();
    // Not left to apply(), which does not run when the panel is not stale or its model is
    // unchanged.
    if (current.age)
        ageTimer->start();
}

void MenuBarPanel::hideEvent(QHideEvent*)
{
    // showEvent() starts it again if there is an age to show.
    ageTimer->stop();
}

void MenuBarPanel::keyPressEvent(QKeyEvent* event)
{
    // Covers the main key and the keypad's. The key counts as handled even when there is no
    // function to call.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (openWindow)
            openWindow();
        return;
    }
    // Only a panel that is its own window closes; an embedded one hands Escape to QWidget, which
    // lets it travel on to the parent.
    if (event->key() == Qt::Key_Escape && isWindow()) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
