#include "ui/IssueRow.h"

#include "Sample.h"

#include "health/IssueGuide.h"
#include "support/AccessibleTree.h"
#include "ui/CopyButton.h"
#include "ui/Readable.h"
#include "ui/ThinScrollView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QVBoxLayout>
#include <QLabel>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(IssueRow, TheHeaderSaysWhatTheGuideSays)
{
    const Issue disk{u"mac.disk"_s, u"Свободно 9 ГБ на Macintosh HD"_s, Level::bad, {u"свободно 9 ГБ"_s}};
    const IssueGuide guide = IssueGuide::explain(disk);
    const IssueRow::Model closed = IssueRow::build(disk, false, true);
    EXPECT_EQ(closed.badgeSymbol, u"exclamationmark"_s);
    EXPECT_EQ(closed.levelRole, ColorRole::bad);
    EXPECT_EQ(closed.title, guide.title);
    EXPECT_EQ(closed.text, disk.text);
    EXPECT_EQ(closed.meaning, guide.meaning);
    EXPECT_EQ(closed.steps, guide.steps);
    EXPECT_EQ(closed.facts, disk.facts);
    EXPECT_EQ(closed.openTabTitle, u"Открыть «MacBook»"_s);
    EXPECT_EQ(closed.accessibilityHint, u"Показать разбор"_s);
    EXPECT_EQ(IssueRow::build(disk, true, true).accessibilityHint, u"Свернуть разбор"_s);
    // The popover gives no tab action: no button.
    EXPECT_EQ(IssueRow::build(disk, true, false).openTabTitle, std::nullopt);

    const Issue warning{u"vpn.nl.test"_s, u"VPN nl.test медленно отвечает"_s, Level::warn, {}};
    EXPECT_EQ(IssueRow::build(warning, false, true).badgeSymbol, u"exclamationmark.triangle"_s);
    EXPECT_EQ(IssueRow::build(warning, false, true).levelRole, ColorRole::warn);
    EXPECT_EQ(IssueRow::build(warning, false, true).openTabTitle, u"Открыть «VPN»"_s);

    // A kind the guide does not know keeps the issue's text as the title, shown once.
    const Issue unknown{u"misc.unknown"_s, u"Что-то своё"_s, Level::warn, {}};
    const IssueRow::Model own = IssueRow::build(unknown, false, true);
    EXPECT_EQ(own.title, unknown.text);
    EXPECT_EQ(own.text, std::nullopt);
    EXPECT_EQ(own.openTabTitle, std::nullopt);
}

// A reader hears the header as one button: the level as the popover's counts name it, the
// guide's title, and the issue's own line where it says more.
TEST(IssueRow, TheHeaderReadsTheLevelTheTitleAndTheLine)
{
    struct Case {
        Issue issue;
        QString heard;
    };
    const Case cases[] = {
        {{u"router.dacha"_s, u"роутер Дача не в сети"_s, Level::bad, {}},
         u"критичная, Роутер не выходит на связь, роутер Дача не в сети"_s},
        {{u"router.dacha"_s, u"роутер Дача ещё не подключался"_s, Level::warn, {}},
         u"предупреждение, Роутер ещё не подключился, роутер Дача ещё не подключался"_s},
        // A kind the guide does not know: its line is the title, heard once.
        {{u"misc.unknown"_s, u"Что-то своё"_s, Level::warn, {}}, u"предупреждение, Что-то своё"_s},
        // A line from outside is heard as the one line the row shows.
        {{u"router.dacha"_s, u"роутер Дача\nне в сети"_s, Level::bad, {}},
         u"критичная, Роутер не выходит на связь, роутер Дача не в сети"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IssueRow::build(c.issue, false, true).accessibleName, c.heard);
        EXPECT_EQ(IssueRow::build(c.issue, true, true).accessibleName, c.heard) << "the same open";
    }
    EXPECT_EQ(IssueRow::levelWord(Level::bad), u"критичная"_s);
    EXPECT_EQ(IssueRow::levelWord(Level::warn), u"предупреждение"_s);
}

// The live row as a reader walks it: the header a button with its name, the hint as its
// description, expandable and collapsed, pressed by a reader as by a click; opened, expanded,
// then the meaning, «Данные» and its lines, «Что делать» and its numbered steps as the words
// they show, then the buttons. The badge and the chevron are no nodes.
TEST(IssueRow, AReaderWalksTheHeaderThenTheOpenBodyInOrder)
{
    const Issue issue{u"vps.service.nginx"_s, u"nginx на VPS не работает"_s, Level::bad,
                      {u"Active: failed"_s, u"exit-code 1"_s}};
    const IssueGuide guide = IssueGuide::explain(issue);
    ASSERT_GE(guide.steps.size(), 2);
    ASSERT_TRUE(guide.steps.join(QString()).contains(u'`')) << "a step with a command";
    const std::optional<QString> openTab = IssueRow::build(issue, true, true).openTabTitle;
    ASSERT_TRUE(openTab);
    IssueRow row;
    row.setCopyButton(new CopyButton(issue.key, u"Скопировать для Claude"_s));
    row.set(issue, false, true);
    row.resize(424, row.heightForWidth(424));
    row.show();
    QAccessibleInterface* header = QAccessible::queryAccessibleInterface(row.header());
    EXPECT_EQ(header->role(), QAccessible::Button);
    EXPECT_EQ(header->text(QAccessible::Name),
              Readable::spoken(u"критичная, "_s + guide.title + u", "_s + issue.text));
    EXPECT_EQ(header->text(QAccessible::Description), u"Показать разбор"_s);
    EXPECT_TRUE(header->state().expandable);
    EXPECT_TRUE(header->state().collapsed);
    EXPECT_FALSE(header->state().expanded);
    // A reader's press is the row's toggle.
    int toggles = 0;
    QObject::connect(&row, &IssueRow::toggle, [&] { ++toggles; });
    ASSERT_TRUE(header->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(toggles, 1);
    const auto named = [&row] {
        QStringList out;
        for (const AccessibleTree::Node& n : AccessibleTree::read(&row))
            if (!n.name.isEmpty())
                out << n.name;
        return out;
    };
    EXPECT_EQ(named(), QStringList{header->text(QAccessible::Name)}) << "closed, the header alone";

    row.set(issue, true, true);
    row.resize(424, row.heightForWidth(424));
    EXPECT_EQ(header->text(QAccessible::Description), u"Свернуть разбор"_s);
    EXPECT_TRUE(header->state().expanded);
    EXPECT_FALSE(header->state().collapsed);
    QStringList expected{header->text(QAccessible::Name), guide.meaning, u"Данные"_s};
    expected << issue.facts << u"Что делать"_s;
    for (qsizetype i = 0; i < guide.steps.size(); ++i) {
        QTextDocument plain;
        plain.setMarkdown(guide.steps[i]);
        expected << QString::number(i + 1) << plain.toPlainText();
        EXPECT_FALSE(expected.last().contains(u'`')) << "no Markdown marks are read";
    }
    expected << u"Скопировать для Claude"_s << *openTab;
    // In a reader's words, where the guide draws a symbol.
    for (QString& text : expected)
        text = Readable::spoken(text);
    EXPECT_EQ(named(), expected);
    // Every node is named or holds named ones: no empty filler stands for a painted shape.
    for (const AccessibleTree::Node& n : AccessibleTree::read(&row))
        EXPECT_TRUE(!n.name.isEmpty() || n.node->childCount() > 0) << "role " << n.role;
}

TEST(IssueRow, TheContextMenuCopiesTheReportOrTheLine)
{
    const Issue issue{u"vps.disk"_s, u"Диск VPS заполнен на 91%"_s, Level::warn, {}};
    const QList<IssueCopyMenu::Item> items = IssueRow::menuItems(issue);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], (IssueCopyMenu::Item{u"Скопировать для Claude"_s, IssueGuide::report({issue})}));
    EXPECT_EQ(items[1], (IssueCopyMenu::Item{u"Скопировать строку"_s, issue.text}));
}

TEST(IssueRow, TheOpenBodyHoldsOnlyTheSectionsItHas)
{
    const auto texts = [](QWidget* body) {
        QStringList out;
        for (const QLabel* l : body->findChildren<QLabel*>())
            out << l->text();
        return out;
    };
    IssueRow row;
    const Issue withFacts{u"mac.disk"_s, u"Мало места"_s, Level::bad, {u"<b>свободно</b> 9 ГБ"_s, u"всего 500 ГБ"_s}};
    row.set(withFacts, false, true);
    EXPECT_TRUE(row.body()->isHidden());
    row.set(withFacts, true, true);
    EXPECT_FALSE(row.body()->isHidden());

    const QStringList shown = texts(row.body());
    EXPECT_TRUE(shown.contains(u"<b>свободно</b> 9 ГБ"_s));
    // Facts come from outside: plain, selectable text.
    for (const QLabel* l : row.body()->findChildren<QLabel*>())
        if (l->text() == withFacts.facts[0]) {
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
            EXPECT_TRUE(l->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
    // The guide's steps are Markdown without links.
    const IssueGuide guide = IssueGuide::explain(withFacts);
    ASSERT_FALSE(guide.steps.isEmpty());
    int markdown = 0;
    for (const QLabel* l : row.body()->findChildren<QLabel*>())
        if (l->textFormat() == Qt::MarkdownText) {
            ++markdown;
            EXPECT_FALSE(l->textInteractionFlags() & Qt::LinksAccessibleByMouse);
            EXPECT_FALSE(l->openExternalLinks());
        }
    EXPECT_EQ(markdown, guide.steps.size());

    const Issue bare{u"misc.unknown"_s, u"Что-то своё"_s, Level::warn, {}};
    row.set(bare, true, true);
    for (const QLabel* l : row.body()->findChildren<QLabel*>())
        EXPECT_NE(l->textFormat(), Qt::MarkdownText) << "a guide without steps has no steps";
    EXPECT_EQ(row.openTabButton(), nullptr);
}

TEST(IssueRow, AClosedRowOpensInTheLookOfTheMoment)
{
    useLook(AppTheme::graphite);
    IssueRow row;
    const Issue issue{u"mac.disk"_s, u"Мало места"_s, Level::bad, {u"свободно 9 ГБ"_s}};
    row.set(issue, false, true);
    useLook(AppTheme::classic);
    row.set(issue, true, true);
    const QLabel* fact = nullptr;
    for (const QLabel* l : row.body()->findChildren<QLabel*>())
        if (l->text() == issue.facts[0])
            fact = l;
    ASSERT_NE(fact, nullptr);
    EXPECT_EQ(fact->palette().color(QPalette::WindowText), QColor(0x9D9991));
    useLook(AppTheme::graphite);
}

// The copy and open-tab buttons stand side by side while the row has room for both and one
// under the other when it has not; a change of look keeps one open-tab button.
TEST(IssueRow, TheActionButtonsNeverSqueezeAndStayOneOfEach)
{
    IssueRow row;
    const Issue issue{u"mac.disk"_s, u"Мало места"_s, Level::bad, {u"свободно 9 ГБ"_s}};
    row.setCopyButton(new CopyButton(u"mac.disk"_s, u"Скопировать для Claude"_s));
    row.set(issue, true, true);
    QAbstractButton* copy = row.copyButton();
    QAbstractButton* open = row.openTabButton();
    ASSERT_NE(open, nullptr);
    const int both = copy->sizeHint().width() + 8 + open->sizeHint().width();
    // The body's side paddings are 50 and 12.
    for (const int width : {both + 62 + 40, both + 62 - 1, 260}) {
        render(row, {width, row.heightForWidth(width)});
        EXPECT_EQ(copy->size(), copy->sizeHint()) << width;
        EXPECT_EQ(open->size(), open->sizeHint()) << width;
        const QPoint a = copy->mapTo(&row, QPoint()), b = open->mapTo(&row, QPoint());
        if (width >= both + 62)
            EXPECT_EQ(b, a + QPoint(copy->width() + 8, 0)) << width;
        else
            EXPECT_EQ(b, a + QPoint(0, copy->height() + 8)) << width;
        EXPECT_LE(open->mapTo(&row, QPoint(open->width(), open->height())).y(), row.height());
    }
    useLook(AppTheme::classic);
    useLook(AppTheme::graphite);
    EXPECT_EQ(row.findChildren<QAbstractButton*>().size(),
              row.findChildren<CopyButton*>().size() + 2); // the header, the open-tab button
}

namespace {

void settleLayout()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Where the open-tab button stands against the copy button: beside it or under it.
QPoint openTabOffset(IssueRow& row)
{
    return row.openTabButton()->mapTo(&row, QPoint()) - row.copyButton()->mapTo(&row, QPoint());
}

} // namespace

// The copy feedback moves nothing: a row decides side by side or stacked from the wider of its
// copy button's two labels at the width it really has, a scroll thumb's room taken off, so
// "Скопировано" never lets the buttons close up and the rows below jump under the pointer.
TEST(IssueRow, ItsHeightHoldsAcrossTheCopyFeedback)
{
    const Issue issue{u"router.r1"_s, u"Роутер r1 не отвечает"_s, Level::bad, {u"ping: 100% потерь"_s}};
    // The widths at which the title alone does not fit beside the open-tab button, and the
    // shorter feedback would.
    int band = 0;
    {
        IssueRow probe;
        probe.setCopyButton(new CopyButton(issue.key, u"Скопировать для Claude"_s));
        probe.set(issue, true, true);
        band = probe.copyButton()->sizeHint().width() + 8 + probe.openTabButton()->sizeHint().width() + 62 - 1;
        const int feedback = probe.copyButton()
                                 ->sizeFor(CopyButton::label({}, true), CopyButton::symbol(true))
                                 .width();
        ASSERT_LT(feedback + 8 + probe.openTabButton()->sizeHint().width() + 62, band);
    }
    for (const int width : {457, 500, 600, band, band + 10}) {
        for (const bool thumb : {false, true}) {
            SCOPED_TRACE(testing::Message() << width << (thumb ? " with a thumb" : " without"));
            // Live rows in the popover's scroll view: a short one shows the thumb.
            QWidget list;
            auto* stack = new QVBoxLayout(&list);
            stack->setContentsMargins(0, 0, 0, 0);
            auto* scroll = new ThinScrollView(ViewEnv{});
            auto* rows = new QWidget;
            auto* column = new QVBoxLayout(rows);
            column->setContentsMargins(0, 0, 0, 0);
            QList<IssueRow*> shown;
            for (int i = 0; i < 3; ++i) {
                auto* row = new IssueRow;
                row->setCopyButton(new CopyButton(issue.key, u"Скопировать для Claude"_s));
                row->set(issue, true, true);
                column->addWidget(row);
                shown << row;
            }
            scroll->setContent(rows);
            stack->addWidget(scroll);
            list.resize(width + (thumb ? 10 : 0), thumb ? 200 : 2000);
            list.show();
            settleLayout();
            ASSERT_EQ(scroll->currentThumb().has_value(), thumb);
            IssueRow& row = *shown[0];
            ASSERT_EQ(row.width(), width);
            const int height = row.height();
            const int below = shown[1]->y();
            const QPoint offset = openTabOffset(row);
            EXPECT_EQ(offset.y() == 0, width >= band + 1) << "side by side only where the title fits";
            row.copyButton()->setCopied(true);
            settleLayout();
            EXPECT_EQ(row.height(), height);
            EXPECT_EQ(shown[1]->y(), below);
            EXPECT_EQ(openTabOffset(row), offset);
            row.copyButton()->setCopied(false);
            settleLayout();
            EXPECT_EQ(row.height(), height);
            EXPECT_EQ(openTabOffset(row), offset);
        }
    }
}
