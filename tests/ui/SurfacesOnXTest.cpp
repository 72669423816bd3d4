// The rounded surfaces on a real X server of the test's own, with no compositing manager and
// with a stand-in that holds its selection: cut to their outline where nothing blends their
// corners (what lies beneath shows there, never black), uncut where something does.

#include "Sample.h"

#include "platform/UserDefaults.h"
#include "store/Store.h"
#include "support/TestSupport.h"
#include "support/TestXvfb.h"
#include "ui/ActiveIssuesPopover.h"
#include "ui/IssueStatusButton.h"
#include "ui/Picker.h"
#include "ui/PlainToolTip.h"
#include "ui/Surfaces.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr auto childMode = "PELORIX_SURFACES_ON_X";

// Holds the compositing manager's selection of screen 0 while it lives, as a compositor does.
class StandInCompositor {
public:
    explicit StandInCompositor(const QString& display)
        : c(xcb_connect(display.toLatin1().constData(), nullptr))
    {
        if (xcb_connection_has_error(c))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t owner = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        const char name[] = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, false, sizeof name - 1, name), nullptr);
        if (!atom)
            return;
        xcb_set_selection_owner(c, owner, atom->atom, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* now =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        held = now && now->owner == owner;
        free(now);
        free(atom);
    }
    ~StandInCompositor() { xcb_disconnect(c); }
    StandInCompositor(const StandInCompositor&) = delete;
    StandInCompositor& operator=(const StandInCompositor&) = delete;

    bool held = false;

private:
    xcb_connection_t* c;
};

QImage screenNow()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// Opens each surface over a white window and reads the screen where its corners are.
void surfacesOnThisDisplay(bool blend)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    EXPECT_EQ(Surfaces::windowsBlend(), blend);
    TempHome home;
    Store store;
    store.loadDemo();
    QWidget backdrop;
    QPalette white;
    white.setColor(QPalette::Window, Qt::white);
    backdrop.setPalette(white);
    backdrop.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&backdrop);
    auto* picker = new Picker;
    picker->addItem(u"Antigravity"_s);
    picker->addItem(u"agy CLI"_s);
    column->addWidget(picker, 0, Qt::AlignLeft);
    auto* pill = new IssueStatusButton(store, UserDefaults::shared());
    column->addWidget(pill, 0, Qt::AlignLeft);
    column->addStretch(1);
    backdrop.setGeometry(0, 0, 900, 900);
    backdrop.show();
    ASSERT_TRUE(spinUntil([&] { return screenNow().pixelColor(600, 600) == QColor(Qt::white); }));

    QMenu menu;
    menu.addAction(u"Обновить данные"_s);
    menu.addAction(u"Перечитать настройки"_s);
    struct Opening {
        const char* name;
        std::function<QWidget*()> open;
    };
    const Opening openings[] = {
        {"tooltip",
         [&] {
             ToolTips::show(&backdrop, u"Станция слушает"_s, QPoint(400, 600));
             return ToolTips::shown();
         }},
        {"picker list",
         [&] {
             picker->showPopup();
             return picker->popupList();
         }},
        {"menu",
         [&] {
             menu.popup(QPoint(500, 300));
             return static_cast<QWidget*>(&menu);
         }},
        {"issue popover",
         [&] {
             pill->setPresented(true);
             return pill->popover() ? pill->popover()->window() : nullptr;
         }},
    };
    for (AppTheme theme : {AppTheme::graphite, AppTheme::classic}) {
        useLook(theme);
        for (const Opening& o : openings) {
            const std::string what = o.name + (u" "_s + toString(theme)).toStdString();
            QWidget* surface = o.open();
            ASSERT_NE(surface, nullptr) << what;
            const QRect at(surface->mapToGlobal(QPoint()), surface->size());
            const QPoint side(at.left() + 3, at.center().y());
            // Drawn once its fill shows beside the edge.
            EXPECT_TRUE(spinUntil([&] {
                return distance(screenNow().pixelColor(side), Surfaces::popoverFill()) <= 3;
            })) << what;
            const QImage shown = screenNow();
            EXPECT_TRUE(surface->windowHandle()->format().hasAlpha()) << what;
            EXPECT_EQ(surface->mask().isEmpty(), blend) << what;
            for (const QPoint corner :
                 {at.topLeft(), at.topRight(), at.bottomLeft(), at.bottomRight()}) {
                const QColor c = shown.pixelColor(corner);
                if (blend) // the window's clear pixels: black without a real compositor
                    EXPECT_GT(distance(c, Qt::white), 100) << what << " " << c.name().toStdString();
                else
                    EXPECT_EQ(c, QColor(Qt::white)) << what << " " << c.name().toStdString();
            }
            // Where it is cut, each pixel of its rounded corner is what lies beneath or the
            // surface, never darker: no black shows along the curve.
            if (!blend)
                for (int y = 0; y < 12; ++y)
                    for (int x = 0; x < 12; ++x) {
                        const QColor c = shown.pixelColor(at.topLeft() + QPoint(x, y));
                        EXPECT_TRUE(c == QColor(Qt::white) ||
                                    c.lightness() >= Surfaces::popoverFill().lightness() - 1)
                            << what << " " << x << "," << y << " " << c.name().toStdString();
                    }
            // The edge itself stays: the hairline over the surface.
            EXPECT_NE(shown.pixelColor(at.left(), at.center().y()), QColor(Qt::white)) << what;
            surface->close();
            QApplication::processEvents();
        }
    }

    // A menu that runs its own loop, as context menus do, is made translucent as early.
    QMenu context;
    context.addAction(u"Скопировать"_s);
    bool alpha = false;
    QTimer::singleShot(300, &context, [&] {
        alpha = context.windowHandle() && context.windowHandle()->format().hasAlpha();
        context.close();
    });
    context.exec(QPoint(300, 300));
    EXPECT_TRUE(alpha);
}

} // namespace

TEST(SurfacesOnX, CutToTheirOutlineWhereNoCompositorRuns)
{
    if (const QString mode = qEnvironmentVariable(childMode); !mode.isEmpty())
        return surfacesOnThisDisplay(mode == u"blend"_s);
    TestXvfb x;
    ASSERT_TRUE(x.failure().isEmpty()) << x.failure().toStdString();
    for (const bool compositor : {false, true}) {
        SCOPED_TRACE(compositor ? "a compositor's selection held" : "no compositor");
        std::optional<StandInCompositor> standIn;
        if (compositor) {
            standIn.emplace(x.display());
            ASSERT_TRUE(standIn->held);
        }
        QProcessEnvironment mode;
        mode.insert(QString::fromLatin1(childMode), compositor ? u"blend"_s : u"cut"_s);
        bool passed = false;
        const QString output = x.runCurrentTest(mode, &passed);
        EXPECT_TRUE(passed) << output.toStdString();
    }
}
