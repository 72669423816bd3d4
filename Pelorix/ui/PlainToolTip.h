#pragma once

#include <QPoint>
#include <QString>

class QApplication;
class QWidget;

// A tooltip that shows `text` as it stands. Qt renders a tooltip that looks like markup as
// rich text, and some tooltips carry outside text (a failure detail from the Station).
QString plainToolTip(const QString& text);

// Widgets' tooltips drawn in the look instead of the style's square box: the look's popover
// surface, its rounded corners and hairline, the text in the text colour, wrapped when long.
// A tooltip shows its text plain; one in the form plainToolTip gives shows the text it holds.
// It goes as the stock one does: on a press, a key, the wheel, the pointer leaving its
// widget, or after 10 s.
//
//     installLook(app); // installs these too
namespace ToolTips {
void install(QApplication& app);
// Shows `text` (plain) for `owner` now, as a hover over it would; false while not installed.
bool show(QWidget* owner, const QString& text, QPoint pointer);
// The tip on screen, absent while none shows, and the text it shows.
QWidget* shown();
QString shownNow();
// What a widget's tooltip property shows.
QString shownText(const QString& toolTip);
} // namespace ToolTips
