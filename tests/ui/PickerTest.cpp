#include "Sample.h"

#include "support/TestBus.h"
#include "support/TestSupport.h"
#include "support/TestXvfb.h"
#include "ui/Palette.h"
#include "ui/Picker.h"
#include "ui/PlainToolTip.h"
#include "ui/Surfaces.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// On a card the picker is a dark field with light text in both looks, never the style's light
// button.
TEST(Picker, DrawnInTheLookOnACard)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        Card card(false, 22);
        auto* picker = new Picker;
        picker->addItem(u"Antigravity IDE"_s);
        picker->addItem(u"agy CLI"_s);
        card.body()->addWidget(picker, 0, Qt::AlignLeft);
        const QImage image = render(card, {300, 80});
        keep(image, u"picker-"_s + toString(theme));
        const QSize size = picker->size();
        EXPECT_EQ(size.height(), theme == AppTheme::graphite ? 30 : 26);
        const double dpr = image.devicePixelRatio();
        // The field left of the text: the secondary button's raised fill in graphite, the
        // flat bezel over the card in classic.
        const QColor field =
            image.pixelColor(picker->mapTo(&card, QPoint(6, size.height() / 2)) * dpr);
        EXPECT_LE(distance(field, theme == AppTheme::graphite ? QColor(0x1A, 0x1C, 0x23)
                                                              : QColor(0x28, 0x28, 0x28)),
                  4)
            << toString(theme).toStdString() << " " << field.name().toStdString();
        int lightest = 0, darkest = 255;
        for (int x = 2; x < size.width() - 2; ++x)
            for (int y = 2; y < size.height() - 2; ++y) {
                const int l =
                    image.pixelColor(picker->mapTo(&card, QPoint(x, y)) * dpr).lightness();
                lightest = std::max(lightest, l);
                darkest = std::min(darkest, l);
            }
        EXPECT_LT(darkest, 60) << toString(theme).toStdString();   // the field
        EXPECT_GT(lightest, 170) << toString(theme).toStdString(); // its text
    }
    useLook(AppTheme::graphite);
}

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void press(QWidget* w, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
}

} // namespace

// The open list is the look's popover: rounded, its fill and hairline, the chosen item checked,
// the row under the keys drawn as the look draws a selection and never in the accent; the keys
// move through it and choose.
TEST(Picker, TheListOpensOnThePopoverSurfaceAndChoosesByKeys)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        const std::string look = toString(theme).toStdString();
        useLook(theme);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* picker = new Picker;
        for (const QString& item : {u"Antigravity"_s, u"Antigravity IDE"_s, u"agy CLI"_s})
            picker->addItem(item);
        column->addWidget(picker, 0, Qt::AlignLeft | Qt::AlignTop);
        window.resize(320, 200);
        window.show();
        settle();
        int chosen = -1;
        QObject::connect(picker, &QComboBox::activated, [&](int i) { chosen = i; });

        picker->showPopup();
        settle();
        QWidget* list = picker->popupList();
        ASSERT_NE(list, nullptr) << look;
        EXPECT_GE(list->width(), picker->width());
        EXPECT_GE(list->mapToGlobal(QPoint()).y(), picker->mapToGlobal(QPoint(0, picker->height())).y());
        press(list, Qt::Key_Down);
        const QImage image = list->grab().toImage();
        keep(image, u"picker-list-"_s + toString(theme));
        expectPopoverSurface(image, look);
        // Rows of 28 inside a margin of 5: the second row is the highlighted one.
        const double dpr = image.devicePixelRatio();
        const QColor selected = image.pixelColor(QPoint(12, 5 + 28 + 14) * dpr);
        const QColor plain = image.pixelColor(QPoint(12, 5 + 2 * 28 + 14) * dpr);
        EXPECT_LE(distance(plain, Surfaces::popoverFill()), 3) << look;
        EXPECT_GT(selected.lightness(), plain.lightness()) << look;
        EXPECT_GT(distance(selected, Palette::accent()), 80) << look << " " << selected.name().toStdString();

        press(list, Qt::Key_Down);
        press(list, Qt::Key_Return);
        settle();
        EXPECT_EQ(picker->popupList(), nullptr) << look;
        EXPECT_EQ(picker->currentIndex(), 2) << look;
        EXPECT_EQ(chosen, 2) << look;

        picker->showPopup();
        settle();
        ASSERT_NE(picker->popupList(), nullptr);
        press(picker->popupList(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(picker->popupList(), nullptr) << look;
        EXPECT_EQ(picker->currentIndex(), 2) << look;
    }
    useLook(AppTheme::graphite);
}

// A tooltip is drawn on the same surface in both looks, its text plain even when it was given
// in the escaped form, and a press sends it away.
TEST(ToolTips, DrawnOnThePopoverSurface)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        const std::string look = toString(theme).toStdString();
        useLook(theme);
        QWidget window;
        auto* target = new QWidget(&window);
        target->setGeometry(20, 20, 120, 30);
        target->setToolTip(plainToolTip(u"Станция <не отвечает> по ssh"_s));
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        settle();
        QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), target->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(target, &help);
        settle();
        QWidget* tip = ToolTips::shown();
        ASSERT_NE(tip, nullptr) << look;
        EXPECT_TRUE(help.isAccepted());
        EXPECT_EQ(ToolTips::shownText(target->toolTip()), u"Станция <не отвечает> по ssh"_s);
        const QImage image = tip->grab().toImage();
        keep(image, u"tooltip-"_s + toString(theme));
        expectPopoverSurface(image, look);
        int lightest = 0;
        for (int x = 0; x < image.width(); ++x)
            lightest = std::max(lightest, image.pixelColor(x, image.height() / 2).lightness());
        EXPECT_GT(lightest, 170) << look << ": its text";

        QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &click);
        settle();
        EXPECT_EQ(ToolTips::shown(), nullptr) << look;
    }
    useLook(AppTheme::graphite);
}

namespace {

// Delivered as the window system delivers it: a press gives the focus as the widget's policy
// says, a wheel goes to the widget under the pointer and on to its parents while each lets it
// pass.
void spontaneous(QWidget* w, QEvent* event)
{
    QSpontaneKeyEvent::setSpontaneous(event);
    qApp->notify(w, event);
}

void click(QWidget* w, QPointF at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    spontaneous(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    spontaneous(w, &release);
}

void wheelDown(QWidget* w)
{
    const QPointF at = QRectF(w->rect()).center();
    QWheelEvent wheel(at, w->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    spontaneous(w, &wheel);
}

// A picker on a page taller than its window, below a field that holds the focus.
struct ScrolledPicker {
    QScrollArea area;
    QLineEdit* field = new QLineEdit;
    Picker* picker = new Picker;

    ScrolledPicker()
    {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->addWidget(field);
        for (const QString& item : {u"Antigravity"_s, u"Antigravity IDE"_s, u"agy CLI"_s})
            picker->addItem(item);
        column->addWidget(picker, 0, Qt::AlignLeft);
        column->addSpacing(2000);
        area.setWidget(page);
        area.resize(320, 300);
        area.show();
        area.activateWindow();
        settle();
    }

    int scrolled() const { return area.verticalScrollBar()->value(); }

    // Opens the list with a click and chooses `row` in it with another.
    void chooseByMouse(int row)
    {
        click(picker, QRectF(picker->rect()).center());
        settle();
        QWidget* list = picker->popupList();
        ASSERT_NE(list, nullptr);
        // Rows of 28 inside a margin of 5.
        click(list, QPointF(list->width() / 2.0, 5 + 28 * row + 14));
        settle();
        ASSERT_EQ(picker->popupList(), nullptr);
        ASSERT_EQ(picker->currentIndex(), row);
    }
};

} // namespace

// A choice by the mouse leaves the focus where it was, so the next turn of the wheel over the
// picker scrolls the page; Tab gives it the focus and the wheel, and a later choice by the mouse
// takes the wheel back.
TEST(Picker, TheWheelChoosesOnlyWithFocusFromTheKeyboard)
{
    ScrolledPicker page;
    page.field->setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_TRUE(page.field->hasFocus());

    page.chooseByMouse(1);
    EXPECT_TRUE(page.field->hasFocus()) << "the focus goes back to what held it";
    EXPECT_FALSE(page.picker->hasFocus());
    const int before = page.scrolled();
    wheelDown(page.picker);
    settle();
    EXPECT_EQ(page.picker->currentIndex(), 1) << "the value stays";
    EXPECT_GT(page.scrolled(), before) << "the page scrolls";

    page.area.verticalScrollBar()->setValue(0);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    spontaneous(page.field, &tab);
    settle();
    ASSERT_TRUE(page.picker->hasFocus());
    wheelDown(page.picker);
    settle();
    EXPECT_EQ(page.picker->currentIndex(), 2) << "focused from the keyboard, it takes the wheel";
    EXPECT_EQ(page.scrolled(), 0);

    // The keys choose in the list and the picker keeps the focus and the wheel.
    press(page.picker, Qt::Key_Space);
    settle();
    ASSERT_NE(page.picker->popupList(), nullptr);
    press(page.picker->popupList(), Qt::Key_Up);
    press(page.picker->popupList(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(page.picker->hasFocus());
    EXPECT_EQ(page.picker->currentIndex(), 1);
    wheelDown(page.picker);
    settle();
    EXPECT_EQ(page.picker->currentIndex(), 2);

    page.chooseByMouse(0);
    const int still = page.scrolled();
    wheelDown(page.picker);
    settle();
    EXPECT_EQ(page.picker->currentIndex(), 0) << "a choice by the mouse ends the keyboard's focus";
    EXPECT_GT(page.scrolled(), still);
}

// Closed, the picker is a combo box named by its label, found through the labelled-by
// relation, whose value and read-only text are the chosen item; a screen reader reads the
// choice as it would a desktop combo box's.
TEST(Picker, TheClosedPickerTellsItsChoiceAndItsLabel)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* label = new QWidget;
    label->setAccessibleName(u"Клиент для переключения"_s);
    auto* picker = new Picker;
    picker->setAccessibleName(u"Клиент для переключения"_s);
    picker->setLabel(label);
    for (const QString& item : {u"Antigravity"_s, u"Antigravity IDE"_s})
        picker->addItem(item);
    row->addWidget(label);
    row->addWidget(picker);
    window.show();
    settle();

    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(picker);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    EXPECT_EQ(combo->text(QAccessible::Name), u"Клиент для переключения"_s);
    QAccessibleTextInterface* text = combo->textInterface();
    ASSERT_NE(text, nullptr) << "a reader asks a combo box for its text";
    for (int i : {0, 1}) {
        picker->setCurrentIndex(i);
        const QString choice = picker->itemText(i);
        EXPECT_EQ(combo->text(QAccessible::Value), choice);
        EXPECT_EQ(text->characterCount(), choice.size());
        EXPECT_EQ(text->text(0, text->characterCount()), choice);
        EXPECT_EQ(text->text(0, 5), choice.left(5));
        EXPECT_EQ(text->text(3, 100), choice.mid(3)) << "cut at the end";
    }
    EXPECT_EQ(text->selectionCount(), 0);
    EXPECT_TRUE(combo->state().readOnly);
    EXPECT_FALSE(combo->state().editable);

    const auto labelled = combo->relations(QAccessible::Label);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled[0].first->object(), label);
    EXPECT_EQ(labelled[0].second, QAccessible::Label);
    EXPECT_TRUE(combo->relations(QAccessible::Controlled).isEmpty());
}

// The focus ring shows while Tab gave the focus and the list is closed; the focus a click took
// shows none.
TEST(Picker, TheFocusRingShowsForTheKeyboardOnly)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        ScrolledPicker page;
        page.field->setFocus(Qt::OtherFocusReason);
        const auto ringAt = [&page, theme] {
            const QImage image = page.picker->grab().toImage();
            const double dpr = image.devicePixelRatio();
            const QColor top = image.pixelColor(QPoint(image.width() / 2, int(1.5 * dpr)));
            const QColor ring = theme == AppTheme::graphite ? GraphiteColor::wineBright() : Palette::accent();
            return distance(top, ring) <= 40;
        };
        EXPECT_FALSE(ringAt());
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        spontaneous(page.field, &tab);
        settle();
        ASSERT_TRUE(page.picker->hasFocus());
        keep(page.picker->grab().toImage(), u"picker-focus-"_s + toString(theme));
        EXPECT_TRUE(ringAt()) << toString(theme).toStdString();
        page.chooseByMouse(1);
        EXPECT_FALSE(ringAt());
    }
    useLook(AppTheme::graphite);
}

namespace {

struct Announced {
    QAccessible::Event type;
    QObject* object;
    int child;
};
QList<Announced>* announced = nullptr;

void record(QAccessibleEvent* event)
{
    if (announced)
        announced->append({event->type(), event->object(), event->child()});
}

// What the picker's list told a screen reader while it lives.
struct Listening {
    QList<Announced> events;
    QAccessible::UpdateHandler previous;
    Listening() : previous(QAccessible::installUpdateHandler(record)) { announced = &events; }
    ~Listening()
    {
        announced = nullptr;
        QAccessible::installUpdateHandler(previous);
    }
    // The events of a type that name an item, in order (Qt's own focus events name none).
    QList<int> children(QAccessible::Event type, const QObject* object) const
    {
        QList<int> out;
        for (const Announced& e : events)
            if (e.type == type && e.object == object && e.child >= 0)
                out << e.child;
        return out;
    }
};

// A desktop session's accessibility service while a screen reader runs: org.a11y.Bus names the
// bus the screen reader listens on, org.a11y.Status says one is on. Qt speaks to a screen
// reader only once it has found both.
class ScreenReaderStatus : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool IsEnabled READ on)
    Q_PROPERTY(bool ScreenReaderEnabled READ on)

public:
    explicit ScreenReaderStatus(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    bool on() const { return true; }
};

class ScreenReaderBus : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")

public:
    ScreenReaderBus(QObject* parent, const QString& address)
        : QDBusAbstractAdaptor(parent), address(address)
    {
    }

public slots:
    QString GetAddress() const { return address; }

private:
    QString address;
};

// A private session bus that is also the screen reader's bus, with the service that names it.
struct ScreenReaderSession {
    TestBus bus;
    QObject service;
    QDBusConnection connection{QDBusConnection::connectToBus(bus.address(), u"screen-reader"_s)};
    bool serving = false;

    ScreenReaderSession()
    {
        new ScreenReaderBus(&service, bus.address());
        new ScreenReaderStatus(&service);
        serving = connection.registerObject(u"/org/a11y/bus"_s, &service) &&
                  connection.registerService(u"org.a11y.Bus"_s);
    }
    ~ScreenReaderSession() { QDBusConnection::disconnectFromBus(u"screen-reader"_s); }
};

constexpr auto screenReaderChild = "PELORIX_PICKER_SCREEN_READER";

// A screen reader finds the open list under the picker as a list with an item per choice, named
// by the choice, and follows the highlight: a focus and a selection event for each move, a
// selection for the choice.
void listFollowedByAScreenReader()
{
    ASSERT_TRUE(spinUntil([] { return QAccessible::isActive(); })) << "no screen reader found";
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* picker = new Picker;
    picker->setAccessibleName(u"Клиент для переключения"_s);
    const QStringList items{u"Antigravity"_s, u"Antigravity IDE"_s, u"agy CLI"_s};
    for (const QString& item : items)
        picker->addItem(item);
    column->addWidget(picker, 0, Qt::AlignLeft | Qt::AlignTop);
    window.resize(320, 200);
    window.show();
    settle();

    Listening reader;
    picker->showPopup();
    settle();
    QWidget* list = picker->popupList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(reader.children(QAccessible::Focus, list), QList<int>{0})
        << "the current choice, as it opens";

    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(picker);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    EXPECT_EQ(combo->text(QAccessible::Name), u"Клиент для переключения"_s);
    EXPECT_EQ(combo->text(QAccessible::Value), u"Antigravity"_s);
    EXPECT_TRUE(combo->state().expanded);
    ASSERT_EQ(combo->childCount(), 1);
    QAccessibleInterface* tree = combo->child(0);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree, QAccessible::queryAccessibleInterface(list));
    EXPECT_EQ(tree->parent(), combo);
    EXPECT_EQ(tree->role(), QAccessible::List);
    EXPECT_EQ(tree->text(QAccessible::Name), u"Клиент для переключения"_s);
    ASSERT_EQ(tree->childCount(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        QAccessibleInterface* item = tree->child(i);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->role(), QAccessible::ListItem) << i;
        EXPECT_EQ(item->text(QAccessible::Name), items[i]);
        EXPECT_EQ(item->parent(), tree);
        EXPECT_EQ(tree->indexOfChild(item), i);
        EXPECT_EQ(item, tree->child(i)) << "the same item each time";
        EXPECT_EQ(item->state().selected, i == 0) << i;
        EXPECT_EQ(item->state().checked, i == 0) << i;
        EXPECT_TRUE(list->geometry().contains(item->rect())) << i;
    }

    press(list, Qt::Key_Down);
    press(list, Qt::Key_Down);
    press(list, Qt::Key_Down); // at the end: no move, nothing said
    EXPECT_EQ(reader.children(QAccessible::Focus, list), (QList<int>{0, 1, 2}));
    EXPECT_EQ(tree->focusChild(), tree->child(2));
    EXPECT_TRUE(tree->child(2)->state().selected);
    EXPECT_FALSE(tree->child(0)->state().selected);
    EXPECT_TRUE(tree->child(0)->state().checked) << "still the chosen one";
    EXPECT_EQ(reader.children(QAccessible::Selection, list), (QList<int>{1, 2}));

    press(list, Qt::Key_Return);
    settle();
    EXPECT_EQ(reader.children(QAccessible::Selection, list), (QList<int>{1, 2, 2}));
    EXPECT_EQ(picker->currentIndex(), 2);
    EXPECT_EQ(combo->text(QAccessible::Value), u"agy CLI"_s);
    EXPECT_FALSE(combo->state().expanded);
    bool valueSaid = false;
    for (const Announced& e : reader.events)
        valueSaid = valueSaid || (e.type == QAccessible::ValueChanged && e.object == picker);
    EXPECT_TRUE(valueSaid);

    // A screen reader's press on an item chooses it.
    picker->showPopup();
    settle();
    QAccessibleActionInterface* action = tree->child(1)->actionInterface();
    ASSERT_NE(action, nullptr);
    action->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(picker->popupList(), nullptr);
    EXPECT_EQ(picker->currentIndex(), 1);
}

} // namespace

// Under a real X server with a screen reader's bus, as Qt speaks to screen readers only there.
TEST(Picker, TheOpenListIsAListAScreenReaderFollows)
{
    if (qEnvironmentVariableIsSet(screenReaderChild))
        return listFollowedByAScreenReader();
    TestXvfb x;
    ASSERT_TRUE(x.failure().isEmpty()) << x.failure().toStdString();
    ScreenReaderSession session;
    ASSERT_TRUE(session.bus.failure().isEmpty()) << session.bus.failure().toStdString();
    ASSERT_TRUE(session.serving);
    QProcessEnvironment variables;
    variables.insert(QString::fromLatin1(screenReaderChild), u"1"_s);
    variables.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session.bus.address());
    bool passed = false;
    const QString output = x.runCurrentTest(variables, &passed);
    EXPECT_TRUE(passed) << output.toStdString();
}

#include "PickerTest.moc"
