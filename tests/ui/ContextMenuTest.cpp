#include "ui/ContextMenu.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Opened from the keyboard a menu shows with its first item chosen, past a divider and an item
// that cannot be taken, so a reader says it at once; opened by a click it shows none chosen.
// Either way it is gone once closed.
TEST(ContextMenu, FromTheKeyboardTheFirstItemIsChosen)
{
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    for (const bool fromKeyboard : {true, false}) {
        auto* menu = new QMenu(&owner);
        menu->addSeparator();
        menu->addAction(u"Недоступно"_s)->setEnabled(false);
        menu->addAction(u"Открыть в браузере"_s);
        menu->addAction(u"Скопировать адрес"_s);
        const QPointer<QMenu> alive(menu);
        QString chosen = u"не открылось"_s;
        QTimer::singleShot(0, [&] {
            if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                chosen = open->activeAction() ? open->activeAction()->text() : QString();
                open->close();
            }
        });
        ContextMenu::exec(menu, owner.mapToGlobal(QPoint(10, 10)), fromKeyboard);
        EXPECT_EQ(chosen, fromKeyboard ? u"Открыть в браузере"_s : QString()) << fromKeyboard;
        EXPECT_TRUE(alive.isNull()) << fromKeyboard;
    }
}

// A menu whose owner goes while it is open (a row taken away by a new sample) goes with it,
// and the call comes back.
TEST(ContextMenu, AnOwnerThatGoesTakesItsMenu)
{
    auto* owner = new QWidget;
    owner->show();
    auto* menu = new QMenu(owner);
    menu->addAction(u"Скопировать адрес"_s);
    const QPointer<QMenu> alive(menu);
    QTimer::singleShot(0, [owner] { delete owner; });
    ContextMenu::exec(menu, QPoint(10, 10), true);
    EXPECT_TRUE(alive.isNull());
}
