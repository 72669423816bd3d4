#pragma once

class QApplication;
class QMenu;
class QWidget;

// Putting the looks on the application.
//
//     QApplication app(argc, argv);
//     installLook(app);                 // Fusion, Roboto, the dark palette, follows the look
//     crossFadeLookChanges(&window);    // the window fades from a grab of the old look
//     addThemeCommands(viewMenu);       // "Оформление" with "Графит" and "Классика"

// Fusion style, the fonts, and a dark application palette made from the tokens; a change of
// look sets the palette again, which repaints every widget. Menus and tooltips are drawn in the
// look.
void installLook(QApplication& app);

// On an animated change of look, `window` shows a grab of the old look over the new one and
// fades it out over 0.22 s.
void crossFadeLookChanges(QWidget* window);

// The look picker: a submenu "Оформление" with one checkable item per look, then a separator.
// Picking writes the "theme" preference; the marks follow that preference (neither is marked
// for a word that is no look).
void addThemeCommands(QMenu* menu);
