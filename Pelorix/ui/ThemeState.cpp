/*
 * Keeps the look in step with the stored "theme" value: a defaults change is re-read, compared and
 * handed to setMode, which signals before and after the switch, until a pin cuts that path.
 */
#include "ui/ThemeState.h"

#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"

using namespace Qt::StringLiterals;

ThemeState& ThemeState::shared()
{
    // Never deleted, so references to it stay valid even while static objects are destroyed at
    // exit.
    static ThemeState* instance = new ThemeState(UserDefaults::shared());
    return *instance;
}

ThemeState::ThemeState(UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults(defaults), current(storedMode(defaults))
{
    // Any key's change re-reads "theme"; an unchanged look stops there.
    connect(&defaults, &UserDefaults::changed, this, [this] { followDefaults(); });
}

AppTheme ThemeState::storedMode(const UserDefaults& defaults)
{
    return defaults.value(u"theme"_s).toString() == u"classic"_s ? AppTheme::classic
                                                                 : AppTheme::graphite;
}

AppTheme ThemeState::storedMode()
{
    return storedMode(UserDefaults::shared());
}

void ThemeState::setMode(AppTheme theme, bool animated)
{
    if (theme == current)
        return;
    // Sent while mode() still returns the old look, so listeners can grab it.
    emit modeAboutToChange(theme, animated);
    current = theme;
    emit modeChanged(current);
}

void ThemeState::pin(AppTheme theme)
{
    // Set before the signals go out, so a preference changed by a listener cannot move the look
    // back.
    isPinned = true;
    setMode(theme);
}

void ThemeState::followDefaults()
{
    if (isPinned)
        return;
    const AppTheme stored = storedMode(defaults);
    if (stored == current)
        return;
    setMode(stored, !ReduceMotion::enabled());
}
