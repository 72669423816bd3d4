#pragma once

#include "ui/AppTheme.h"

#include <QObject>

class UserDefaults;

// The look being drawn, following the "theme" preference live.
//
// Every palette token, font and surface asks `ThemeState::shared().mode()` while painting.
// A widget that caches anything look-dependent (a pixmap, a palette) connects to
// `modeChanged`; plain painting needs nothing, because a change of look also resets the
// application palette, which repaints every widget.
//
// Main thread only. `pin` is for the picture modes: once pinned, the preference no longer
// moves the look, and there is no way back.
class ThemeState : public QObject {
    Q_OBJECT
public:
    // The one instance of the program, following UserDefaults::shared().
    static ThemeState& shared();

    // Tests make their own, over their own preferences.
    explicit ThemeState(UserDefaults& defaults, QObject* parent = nullptr);

    // "classic" exactly gives classic; absent, "graphite" or any other word gives graphite.
    static AppTheme storedMode(const UserDefaults& defaults);
    static AppTheme storedMode();

    AppTheme mode() const { return current; }
    bool isGraphite() const { return current == AppTheme::graphite; }
    bool pinned() const { return isPinned; }

    // Sets the look; signals only a real change.
    void setMode(AppTheme theme, bool animated = false);
    // Pins the look for good; pinning the current look signals nothing.
    void pin(AppTheme theme);

signals:
    // Just before a change; `animated` asks windows to cross-fade from a grab of the old look.
    void modeAboutToChange(AppTheme next, bool animated);
    void modeChanged(AppTheme mode);

private:
    void followDefaults();

    UserDefaults& defaults;
    AppTheme current = AppTheme::graphite;
    bool isPinned = false;
};
