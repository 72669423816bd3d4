#include "Sample.h"

#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Surfaces.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The lightest pixel of a row's middle line between two x positions.
int lightest(const QImage& image, int y, int from, int to)
{
    int most = 0;
    for (int x = from; x < to; ++x)
        most = std::max(most, image.pixelColor(x, y).lightness());
    return most;
}

// The lightest pixel of a row's middle line between two x positions, as a colour.
QColor peak(const QImage& image, int y, int from, int to)
{
    QColor most(Qt::black);
    for (int x = from; x < to; ++x)
        if (image.pixelColor(x, y).lightness() > most.lightness())
            most = image.pixelColor(x, y);
    return most;
}

QImage opened(QMenu* menu, QAction* highlighted)
{
    menu->popup(QPoint(200, 200));
    settle();
    menu->setActiveAction(highlighted);
    settle();
    return menu->grab().toImage();
}

} // namespace

// The window's menus in both looks, drawn as the picker's list is: the popover surface, rows of
// 28 inside its margin of 5, separators of 9, the highlighted row drawn as the tab strip draws
// its selection (never the accent), every enabled text in the text colour and a disabled one
// muted, checks before the texts and shortcuts after them.
TEST(MenuStyle, MenusAreDrawnAsThePickersList)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        const std::string look = toString(theme).toStdString();
        useLook(theme);
        QMenu app;
        QAction* station = app.addAction(u"Станция — микрофон Mac"_s);
        station->setCheckable(true);
        station->setChecked(true);
        QAction* login = app.addAction(u"Открывать при входе в систему"_s);
        login->setCheckable(true);
        QAction* reload = app.addAction(u"Перечитать настройки"_s);
        reload->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
        app.addAction(u"Отправить тестовое уведомление"_s)->setEnabled(false);
        app.addSeparator();
        app.addAction(u"Выйти"_s)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

        const QImage image = opened(&app, reload);
        keep(image, u"menu-"_s + toString(theme));
        expectPopoverSurface(image, look);
        const double dpr = image.devicePixelRatio();
        EXPECT_EQ(app.height(), 2 * 5 + 5 * 28 + 9) << look;
        auto middle = [&](int row) { return int((5 + 28 * row + 14) * dpr); };
        const int width = image.width();
        const int text = int(30 * dpr);

        // The highlighted row: lighter than the surface, not the accent, its text lit.
        const QColor lit = image.pixelColor(int(8 * dpr), middle(2));
        const QColor plain = image.pixelColor(int(8 * dpr), middle(1));
        EXPECT_LE(distance(plain, Surfaces::popoverFill()), 3) << look;
        EXPECT_GT(lit.lightness(), plain.lightness()) << look;
        EXPECT_GT(distance(lit, Palette::accent()), 80) << look << " " << lit.name().toStdString();
        // Every enabled text in the text colour: the checked one, the unticked one, the
        // highlighted one and the last; the disabled one muted.
        for (const int row : {0, 1, 2, 5}) {
            const int y = row == 5 ? int((5 + 4 * 28 + 9 + 14) * dpr) : middle(row);
            const QColor ink = peak(image, y, text, width / 2);
            EXPECT_LE(distance(ink, Palette::text()), 24)
                << look << " row " << row << " " << ink.name().toStdString();
        }
        const QColor muted = peak(image, middle(3), text, width / 2);
        EXPECT_LE(distance(muted, Palette::muted()), 24)
            << look << " " << muted.name().toStdString();
        EXPECT_GT(distance(muted, Palette::text()), 60) << look;
        // The check only before the chosen one.
        EXPECT_GT(lightest(image, middle(0), int(13 * dpr), int(24 * dpr)), 220)
            << look << ": the check";
        EXPECT_LT(lightest(image, middle(1), int(13 * dpr), int(24 * dpr)), 60)
            << look << ": no check";
        // The shortcut at the row's end.
        EXPECT_GT(lightest(image, middle(2), width * 3 / 4, width - int(8 * dpr)), 120) << look;
        // The separator: a hairline in the middle of its 9, nothing of the accent.
        const int rule = int((5 + 4 * 28 + 4) * dpr);
        EXPECT_GT(image.pixelColor(width / 2, rule).lightness(), plain.lightness()) << look;
        app.close();
    }
    useLook(AppTheme::graphite);
}

// The look's own submenu keeps its checks, and the menu bar shows its hovered title as a
// chosen row, not in the accent.
TEST(MenuStyle, TheLookPickerAndTheMenuBar)
{
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        const std::string look = toString(theme).toStdString();
        useLook(theme);
        QMainWindow window;
        QMenu* view = window.menuBar()->addMenu(u"Вид"_s);
        addThemeCommands(view);
        view->addAction(u"Обновить данные"_s)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        window.resize(400, 200);
        window.show();
        settle();

        QMenu* looks = view->actions()[0]->menu();
        ASSERT_NE(looks, nullptr);
        const QImage picker = opened(looks, looks->actions()[1]);
        keep(picker, u"menu-looks-"_s + toString(theme));
        expectPopoverSurface(picker, look);
        const double dpr = picker.devicePixelRatio();
        const int chosen = theme == AppTheme::graphite ? 0 : 1;
        for (int row = 0; row < 2; ++row) {
            const int y = int((5 + 28 * row + 14) * dpr);
            EXPECT_EQ(lightest(picker, y, int(13 * dpr), int(24 * dpr)) > 220, row == chosen)
                << look << " " << row;
        }
        looks->close();

        QMenuBar* bar = window.menuBar();
        const QRect title = bar->actionGeometry(bar->actions()[0]);
        QMouseEvent move(QEvent::MouseMove, title.center(), bar->mapToGlobal(title.center()),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        settle();
        const QImage strip = bar->grab().toImage();
        keep(strip, u"menubar-"_s + toString(theme));
        const QColor hovered = strip.pixelColor(QPoint(title.left() + 5, title.center().y()) *
                                                strip.devicePixelRatio());
        const QColor ground = strip.pixelColor(QPoint(title.right() + 20, title.center().y()) *
                                               strip.devicePixelRatio());
        EXPECT_GT(hovered.lightness(), ground.lightness()) << look;
        EXPECT_GT(distance(hovered, Palette::accent()), 80)
            << look << " " << hovered.name().toStdString();
    }
    useLook(AppTheme::graphite);
}
