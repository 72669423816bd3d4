#include "ui/IssueRow.h"

#include "common/Text.h"
#include "config/DashboardTab.h"
#include "health/IssueGuide.h"
#include "ui/Buttons.h"
#include "ui/ContextMenu.h"
#include "ui/CopyButton.h"
#include "ui/Draw.h"
#include "ui/Icons.h"
#include "ui/Label.h"
#include "ui/Readable.h"
#include "ui/Shapes.h"
#include "ui/ThemeFont.h"
#include "ui/ThemeState.h"

#include <QAccessibleWidget>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double radius = 12;
constexpr double sidePadding = 12;
constexpr double verticalPadding = 10;
constexpr double badgeSide = 26;
constexpr double itemGap = 12;
constexpr double chevronFont = 10;
constexpr double minSpacer = 8;
constexpr double titleGap = 2;
// The most of a line from outside that a row shows.
constexpr qsizetype shownLength = 200;
// Where the body starts: the title's edge (12 + 26 + 12).
constexpr int bodyIndent = int(sidePadding + badgeSide + itemGap);

QFont titleFont()
{
    return ThemeFont::system(13, QFont::DemiBold);
}

QFont lineFont()
{
    return ThemeFont::system(11.5);
}

// `text` wrapped into `width`, or on one line cut with "…" when `oneLine`.
struct Paragraph {
    QString text;
    QFont font;
    bool oneLine = false;

    double height(double width) const
    {
        if (oneLine)
            return Draw::lineHeight(font);
        QTextLayout layout(text, font);
        return lay(layout, width);
    }

    void draw(QPainter& p, QPointF at, double width, const QColor& color) const
    {
        p.setPen(color);
        p.setFont(font);
        if (oneLine) {
            Draw::text(p, QRectF(at.x(), at.y(), width, Draw::lineHeight(font)), text, font, color);
            return;
        }
        QTextLayout layout(text, font);
        lay(layout, width);
        layout.draw(&p, at);
    }

    static double lay(QTextLayout& layout, double width)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(width, 1.0));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return y;
    }
};

// Colours a Qt label: its text and the highlight of a selection.
void tintLabel(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

QLabel* wrappingLabel(const QString& text, Qt::TextFormat format, const QFont& font, bool selectable)
{
    auto* label = new QLabel;
    label->setTextFormat(format);
    label->setText(text);
    // A reader hears it in words (Markdown is named by its plain words where it is made).
    if (format == Qt::PlainText)
        Readable::setName(label, text);
    label->setFont(font);
    label->setWordWrap(true);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    // A secondary click anywhere on the row opens the row's menu, not the label's own.
    label->setContextMenuPolicy(Qt::NoContextMenu);
    // As tall as its lines at the width it gets, never taller.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

// A section of the body: its name in small capitals, then its lines.
QWidget* section(const QString& name, QVBoxLayout*& lines)
{
    auto* box = new QWidget;
    lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    QFont font = ThemeFont::system(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    auto* title = new Label(name.toUpper(), font, {ColorRole::muted});
    // Capitals are how it looks; a reader says the word.
    Readable::setName(title, name);
    lines->addWidget(title);
    return box;
}

// The number of a step on a faint disc, read before the step.
class StepNumber : public QWidget, public Readable {
public:
    explicit StepNumber(int n) : number(QString::number(n)) { setFixedSize(16, 16); }

    Reading reading() const override { return {QAccessible::StaticText, number}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::withOpacity(Qt::white, 0.06));
        p.drawEllipse(QRectF(rect()));
        const QFont font = ThemeFont::mono(10.5, QFont::Bold);
        Draw::text(p, QRectF(rect()), number, font, Palette::secondary(), Qt::AlignCenter);
    }

private:
    QString number;
};

// The buttons of an open row, 8 apart: side by side while they fit the row, else one under
// another, so a narrow row (the list with its scroll thumb) never squeezes their labels. The
// line decides from the widest label each button can show (a copy button's title or its
// "Скопировано"), so a button's feedback never moves the line or the rows below it. They stand
// in the order of the line's children.
class ActionLine : public QWidget {
public:
    static constexpr int gap = 8;

    // First in the line, or last.
    void add(QWidget* button, bool first)
    {
        button->setParent(this);
        if (first)
            button->lower();
        else
            button->raise();
        button->show();
        updateGeometry();
        place();
    }

    // Whether the buttons stand side by side at `width`.
    bool sideBySide(int width) const { return width >= widestRow(); }

    QSize sizeHint() const override { return {widestRow(), rowHeight()}; }
    QSize minimumSizeHint() const override
    {
        int w = 0;
        for (const QWidget* b : buttons())
            w = std::max(w, b->sizeHint().width());
        return {w, rowHeight()};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (sideBySide(width))
            return rowHeight();
        int h = 0;
        for (const QWidget* b : buttons())
            h += (h > 0 ? gap : 0) + b->sizeHint().height();
        return h;
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    // A button deleted or taken away leaves the line.
    void childEvent(QChildEvent* event) override
    {
        QWidget::childEvent(event);
        if (event->removed()) {
            updateGeometry();
            place();
        }
    }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::event(event);
    }

private:
    int widestRow() const
    {
        int w = 0;
        for (const QWidget* b : buttons())
            w += (w > 0 ? gap : 0) + b->sizeHint().width();
        return w;
    }

    int rowHeight() const
    {
        int h = 0;
        for (const QWidget* b : buttons())
            h = std::max(h, b->sizeHint().height());
        return h;
    }

    QList<QWidget*> buttons() const
    {
        QList<QWidget*> out = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        out.removeIf([](const QWidget* w) { return w->isHidden(); });
        return out;
    }

    // Each button at its own size; a copy button's is that of its widest label, so the line
    // stays as it is across the feedback.
    void place()
    {
        const bool side = sideBySide(width());
        int x = 0, y = 0;
        for (QWidget* b : buttons()) {
            const QSize size = b->sizeHint();
            b->setGeometry(x, y, size.width(), size.height());
            if (side)
                x += size.width() + gap;
            else
                y += size.height() + gap;
        }
    }
};

} // namespace

// The row's header: one button over badge, title, line and chevron.
class IssueRow::Header : public PlainButton {
public:
    explicit Header(IssueRow* row) : PlainButton(row), row(row), turn(this)
    {
        [[maybe_unused]] static const bool readable = (QAccessible::installFactory(&readerFor), true);
        // Tab reaches it; a click does not leave a focus mark on it.
        setFocusPolicy(Qt::TabFocus);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void follow(bool animate, bool wasOpen)
    {
        const Model& m = row->current;
        Readable::setName(this, m.accessibleName);
        Readable::setDescription(this, m.accessibilityHint);
        // For a reader that follows the state as it changes; the focus reads it in any case.
        if (animate && m.open != wasOpen) {
            QAccessible::State changed;
            changed.expanded = true;
            changed.collapsed = true;
            QAccessibleStateChangeEvent event(this, changed);
            QAccessible::updateAccessibility(&event);
        }
        turn.animateTo(m.open ? 1 : 0, animate ? lookAnimation() : std::nullopt);
        updateGeometry();
        update();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        return int(std::ceil(2 * verticalPadding + std::max(badgeSide, block(textWidth(w)))));
    }
    QSize sizeHint() const override { return {420, heightForWidth(420)}; }
    QSize minimumSizeHint() const override { return {160, int(2 * verticalPadding + badgeSide)}; }

protected:
    void paintLabel(QPainter& p, const QRectF& r) override
    {
        const Model& m = row->current;
        const QColor level = Palette::color(m.levelRole);
        const QRectF badge(r.left() + sidePadding, r.center().y() - badgeSide / 2, badgeSide, badgeSide);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::withOpacity(level, 0.14));
        p.drawEllipse(badge);
        const double glyph = Icons::boxFor(11);
        Icons::paint(p, QRectF(badge.center().x() - glyph / 2, badge.center().y() - glyph / 2, glyph, glyph),
                     m.badgeSymbol, level);

        const double w = textWidth(r.width());
        const double x = badge.right() + itemGap;
        double y = r.center().y() - block(w) / 2;
        const Paragraph title{m.title, titleFont()};
        title.draw(p, QPointF(x, y), w, Palette::text());
        y += title.height(w);
        if (m.text) {
            y += titleGap;
            Paragraph{*m.text, lineFont(), !m.open}.draw(p, QPointF(x, y), w, Palette::secondary());
        }

        const double side = Icons::boxFor(chevronFont);
        const QPointF c(r.right() - sidePadding - side / 2, r.center().y());
        p.save();
        p.translate(c);
        p.rotate(90 * turn.value());
        Icons::paint(p, QRectF(-side / 2, -side / 2, side, side), u"chevron.right"_s, Palette::muted());
        p.restore();
    }

private:
    // A button that shows and hides the body below it: expandable, and expanded or collapsed.
    class Reading : public QAccessibleWidget {
    public:
        explicit Reading(Header* header) : QAccessibleWidget(header, QAccessible::Button) {}

        QAccessible::State state() const override
        {
            QAccessible::State s = QAccessibleWidget::state();
            s.offscreen = !s.invisible && !Readable::showing(widget(), rect());
            const bool open = static_cast<const Header*>(widget())->row->current.open;
            s.expandable = true;
            s.expanded = open;
            s.collapsed = !open;
            return s;
        }
        QStringList actionNames() const override
        {
            return QStringList{pressAction()} + QAccessibleWidget::actionNames();
        }
        void doAction(const QString& action) override
        {
            if (action == pressAction())
                static_cast<Header*>(widget())->click();
            else
                QAccessibleWidget::doAction(action);
        }
    };

    static QAccessibleInterface* readerFor(const QString&, QObject* object)
    {
        auto* header = dynamic_cast<Header*>(object);
        return header ? new Reading(header) : nullptr;
    }

    double textWidth(double w) const
    {
        return std::max(w - bodyIndent - minSpacer - Icons::boxFor(chevronFont) - sidePadding, 40.0);
    }

    double block(double w) const
    {
        const Model& m = row->current;
        double h = Paragraph{m.title, titleFont()}.height(w);
        if (m.text)
            h += titleGap + Paragraph{*m.text, lineFont(), !m.open}.height(w);
        return h;
    }

    IssueRow* row;
    AnimatedValue turn;
};

IssueRow::Model IssueRow::build(const Issue& issue, bool open, bool hasOpenTab)
{
    const IssueGuide guide = IssueGuide::explain(issue);
    Model m;
    m.key = issue.key;
    m.level = issue.level;
    m.badgeSymbol = issue.level == Level::bad ? u"exclamationmark"_s : u"exclamationmark.triangle"_s;
    m.levelRole = Palette::levelRole(issue.level);
    m.title = guide.title;
    // The line and the facts come from outside: each is drawn as the one line it is, and no
    // longer than a few lines of the row; the copies carry all of it.
    const QString line = Text::cut(Text::oneLine(issue.text), shownLength);
    if (line != guide.title)
        m.text = line;
    m.meaning = guide.meaning;
    for (const QString& fact : issue.facts)
        m.facts.append(Text::cut(Text::oneLine(fact), shownLength));
    m.steps = guide.steps;
    if (hasOpenTab)
        if (const std::optional<DashboardTab> tab = dashboardTabForIssue(issue.key))
            m.openTabTitle = u"Открыть «"_s + title(*tab) + u'»';
    m.open = open;
    m.accessibleName = levelWord(issue.level) + u", "_s + m.title;
    if (m.text)
        m.accessibleName += u", "_s + *m.text;
    m.accessibilityHint = open ? u"Свернуть разбор"_s : u"Показать разбор"_s;
    return m;
}

QString IssueRow::levelWord(Level level)
{
    // Every issue that is not bad wears the warning's badge and is counted with the warnings.
    return Readable::levelWord(level == Level::bad ? Level::bad : Level::warn);
}

QList<IssueCopyMenu::Item> IssueRow::menuItems(const Issue& issue)
{
    return {{u"Скопировать для Claude"_s, IssueGuide::report({issue})},
            {u"Скопировать строку"_s, Text::oneLine(issue.text)}};
}

IssueRow::IssueRow(QWidget* parent)
    : QWidget(parent), head(new Header(this)), details(new QWidget(this)), hover(this), reveal(this)
{
    setAttribute(Qt::WA_Hover);
    QSizePolicy rowPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    rowPolicy.setHeightForWidth(true);
    setSizePolicy(rowPolicy);
    // The header over the body, placed by hand: while the row opens or closes it shows the
    // body's top part only, and the body fades with it.
    reveal.setOnStep([this] { revealed(); });
    detailLines = new QVBoxLayout(details);
    detailLines->setContentsMargins(bodyIndent, 0, int(sidePadding), 14);
    detailLines->setSpacing(12);
    details->hide();

    actions = new ActionLine;
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        actions->setSizePolicy(policy);
    }

    connect(head, &QAbstractButton::clicked, this, &IssueRow::toggle);
    // The Qt labels hold their colours; a new look paints them anew.
    connect(&ThemeState::shared(), &ThemeState::modeChanged, this, [this] {
        if (built)
            rebuildBody();
    });
}

QSize IssueRow::minimumSizeHint() const
{
    return {160, int(2 * verticalPadding + badgeSide)};
}

QSize IssueRow::sizeHint() const
{
    return {420, heightForWidth(420)};
}

int IssueRow::bodyHeight(int width) const
{
    return details->layout()->totalHeightForWidth(width);
}

// The header, and as much of the body as the row is open.
int IssueRow::heightForWidth(int width) const
{
    const int top = head->heightForWidth(width);
    const double open = reveal.value();
    if (open <= 0)
        return top;
    return top + int(std::lround(open * bodyHeight(width)));
}

void IssueRow::place()
{
    const int w = width();
    const int top = head->heightForWidth(w);
    head->setGeometry(0, 0, w, top);
    // At its full height always; the row cuts it while it opens or closes.
    if (!details->isHidden())
        details->setGeometry(0, top, w, bodyHeight(w));
}

void IssueRow::resizeEvent(QResizeEvent*)
{
    place();
}

bool IssueRow::event(QEvent* event)
{
    // The body's lines changed their heights (a new look, a wider row).
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

// A step of opening or closing: the row's new height, the body's fade; closed, the body goes.
void IssueRow::revealed()
{
    const double open = reveal.value();
    if (open <= 0 && !current.open) {
        details->setGraphicsEffect(nullptr);
        details->hide();
    } else if (open >= 1) {
        details->setGraphicsEffect(nullptr);
    } else if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(details->graphicsEffect())) {
        fade->setOpacity(open);
    }
    updateGeometry();
    place();
    emit heightStepped();
}

QList<QWidget*> IssueRow::focusOrder() const
{
    QList<QWidget*> out{head};
    if (copy)
        out << copy;
    if (openTab_)
        out << openTab_;
    return out;
}

QAbstractButton* IssueRow::header() const
{
    return head;
}

void IssueRow::setCopyButton(CopyButton* button)
{
    if (copy == button)
        return;
    delete copy;
    copy = button;
    static_cast<ActionLine*>(actions)->add(button, true);
}

void IssueRow::set(const Issue& issue, bool open, bool hasOpenTab)
{
    const Model next = build(issue, open, hasOpenTab);
    const bool wasBuilt = built;
    const bool wasOpen = current.open;
    const bool bodyChanged = !built || next.meaning != current.meaning || next.facts != current.facts ||
                             next.steps != current.steps || next.openTabTitle != current.openTabTitle;
    shown = issue;
    if (next == current && built)
        return;
    current = next;
    head->follow(built, wasOpen);
    if (bodyChanged)
        rebuildBody();
    built = true;
    if (!wasBuilt) {
        reveal.animateTo(open ? 1 : 0, std::nullopt);
    } else if (open != wasOpen) {
        // The body enters and leaves with the row's height, on the popover's curve.
        const std::optional<Animation> move = lookAnimation();
        if (open)
            details->show();
        else if (details->isAncestorOf(focusWidget()))
            head->setFocus(Qt::OtherFocusReason);
        if (move && !details->graphicsEffect()) {
            auto* fade = new QGraphicsOpacityEffect(details);
            fade->setOpacity(reveal.value());
            details->setGraphicsEffect(fade);
        }
        reveal.animateTo(open ? 1 : 0, move);
    }
    details->setVisible(open || reveal.value() > 0);
    place();
    updateGeometry();
    update();
}

// The body is made anew when what it shows changes; the copy button and the action line stay.
void IssueRow::rebuildBody()
{
    actions->setParent(nullptr);
    while (QLayoutItem* item = detailLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The action line stays; the open-tab button is made anew below.
    delete openTab_;
    openTab_ = nullptr;

    auto* meaning = wrappingLabel(current.meaning, Qt::PlainText, ThemeFont::system(12.5), false);
    tintLabel(meaning, GraphiteColor::soft());
    detailLines->addWidget(meaning);

    if (!current.facts.isEmpty()) {
        QVBoxLayout* lines = nullptr;
        QWidget* facts = section(u"Данные"_s, lines);
        for (const QString& fact : current.facts) {
            auto* label = wrappingLabel(fact, Qt::PlainText, ThemeFont::monospaced(11.5), true);
            tintLabel(label, Palette::secondary());
            lines->addWidget(label);
        }
        detailLines->addWidget(facts);
    }

    if (!current.steps.isEmpty()) {
        QVBoxLayout* lines = nullptr;
        QWidget* steps = section(u"Что делать"_s, lines);
        for (qsizetype i = 0; i < current.steps.size(); ++i) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            auto* number = new StepNumber(int(i) + 1);
            row->addWidget(number, 0, Qt::AlignTop);
            // The guide's own steps: inline Markdown for the commands, no links.
            auto* text = wrappingLabel(current.steps[i], Qt::MarkdownText, ThemeFont::system(12.5), true);
            tintLabel(text, Palette::text());
            // Read as the words it shows, without the Markdown's marks.
            QTextDocument shown;
            shown.setMarkdown(current.steps[i]);
            Readable::setName(text, shown.toPlainText());
            row->addWidget(text, 1);
            lines->addLayout(row);
        }
        detailLines->addWidget(steps);
    }

    if (current.openTabTitle) {
        openTab_ = new ThemedButton(ThemedButton::Kind::secondary, *current.openTabTitle);
        openTab_->setSymbol(u"arrow.up.right"_s);
        openTab_->setFont(ThemeFont::system(12, QFont::DemiBold));
        openTab_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(openTab_, &QAbstractButton::clicked, this, &IssueRow::openTab);
        static_cast<ActionLine*>(actions)->add(openTab_, false);
    }
    detailLines->addWidget(actions);
}

void IssueRow::enterEvent(QEnterEvent* event)
{
    hover.animateTo(1, hoverAnimation());
    QWidget::enterEvent(event);
}

void IssueRow::leaveEvent(QEvent* event)
{
    hover.animateTo(0, hoverAnimation());
    QWidget::leaveEvent(event);
}

void IssueRow::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    IssueCopyMenu::fill(menu, menuItems(shown));
    ContextMenu::exec(menu, event->globalPos(), event->reason() == QContextMenuEvent::Keyboard);
}

// The same colours in both looks: the raised card colour while open or hovered, the tile
// colour at rest; the brighter line only while open.
void IssueRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const QPainterPath shape = Shapes::rounded(r, radius);
    const double lit = current.open ? 1.0 : hover.value();
    p.fillPath(shape, GraphiteColor::tile());
    if (lit > 0)
        p.fillPath(shape, Palette::withOpacity(GraphiteColor::card(), lit));
    p.strokePath(Shapes::rounded(Shapes::insetForStroke(r), radius - 0.5),
                 QPen(current.open ? GraphiteColor::hoverLine() : GraphiteColor::hairline(), 1));
}
