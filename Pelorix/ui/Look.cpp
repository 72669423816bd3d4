/*
 * Puts fonts, style and palette on the application, renews the palette when the theme changes, and
 * builds the menu that picks a theme. The two theme signals divide the work: the one sent before
 * the change lets a window grab its old pixels, the one sent after it rebuilds the palette. The
 * menu itself touches neither; it writes a preference and sets its marks from that preference's
 * change signal.
 */
#include "ui/Look.h"

#include "platform/UserDefaults.h"
#include "ui/Animation.h"
#include "ui/FadeOut.h"
#include "ui/MenuStyle.h"
#include "ui/Palette.h"
#include "ui/PlainToolTip.h"
#include "ui/ThemeFont.h"
#include "ui/ThemeState.h"

#include <QActionGroup>
#include <QApplication>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace {

// The colours are read at the moment of the call, so the result is a snapshot and must be built
// again after a theme change.
QPalette darkPalette()
{
    QPalette p;
    const QColor text = Palette::text();
    p.setColor(QPalette::Window, Palette::page());
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, Palette::tileFill());
    p.setColor(QPalette::AlternateBase, Palette::cardFill());
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Button, ThemeState::shared().isGraphite() ? GraphiteColor::raised()
                                                                   : QColor(0x24, 0x24, 0x24));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, Palette::accent());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, Palette::accent());
    p.setColor(QPalette::ToolTipBase, GraphiteColor::raised());
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, Palette::muted());
    p.setColor(QPalette::Light, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::Midlight, QColor(0x2c, 0x2c, 0x2c));
    p.setColor(QPalette::Mid, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::Shadow, Qt::black);
    // setColor without a group sets a role for all groups, so these disabled colours must come
    // after the general ones above, or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, Palette::muted());
    return p;
}

} // namespace

void installLook(QApplication& app)
{
    ThemeFont::install();
    // The application takes ownership of the style.
    app.setStyle(new MenuStyle);
    app.setFont(ThemeFont::system(13));
    app.setPalette(darkPalette());
    ToolTips::install(app);
    // The application is also the connection's context, so the lambda is not called once the
    // object it refers to is gone.
    QObject::connect(&ThemeState::shared(), &ThemeState::modeChanged, &app,
                     [&app] { app.setPalette(darkPalette()); });
}

void crossFadeLookChanges(QWidget* window)
{
    QObject::connect(&ThemeState::shared(), &ThemeState::modeAboutToChange, window,
                     [window](AppTheme, bool animated) {
                         const std::optional<Animation> animation = lookAnimation();
                         if (!animated || !animation || !window->isVisible())
                             return;
                         // The grab has to happen in this handler, while the window still paints
                         // the old look. A hidden window, an unanimated change or an absent
                         // animation has returned above, so the optional holds a value here.
                         fadeOut(window, window->grab(), window->rect(), *animation);
                     });
}

void addThemeCommands(QMenu* menu)
{
    QMenu* looks = menu->addMenu(u"Оформление"_s);
    auto* group = new QActionGroup(looks);
    // The optional policy allows a group with no item checked, which is what mark() leaves when
    // the stored word matches no theme.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    QList<QAction*> actions;
    for (AppTheme theme : allCases<AppTheme>()) {
        QAction* action = looks->addAction(title(theme));
        action->setCheckable(true);
        action->setData(toString(theme));
        group->addAction(action);
        // Connected to triggered rather than toggled: setChecked() in mark() emits only the
        // latter, so updating the marks does not write the preference back.
        QObject::connect(action, &QAction::triggered, action,
                         [theme] { UserDefaults::shared().setValue(u"theme"_s, toString(theme)); });
        actions << action;
    }
    // Absent means graphite, as the look itself reads it.
    auto mark = [actions] {
        // Only an absent value falls back to graphite; a stored but unknown word matches no item
        // and clears every mark. The list is captured by value because the lambda outlives this
        // function.
        const QVariant stored = UserDefaults::shared().value(u"theme"_s);
        const QString word = stored.isValid() ? stored.toString() : u"graphite"_s;
        for (QAction* action : actions)
            action->setChecked(action->data().toString() == word);
    };
    mark();
    // The submenu is the context and owns the actions, so the connection ends with it and the
    // captured pointers are not used afterwards.
    QObject::connect(&UserDefaults::shared(), &UserDefaults::changed, looks,
                     [mark](const QString& key) {
                         if (key == u"theme"_s)
                             mark();
                     });
    menu->addSeparator();
}
