#pragma once

#include "ui/Animation.h"

#include <QPixmap>
#include <QRect>

class QWidget;

// A picture of how something looked, laid over `at` in `parent` and fading to clear, so the
// old state dissolves into the new one beneath it: a change of look, a change of tab. The
// overlay lets the pointer through and removes itself when done.
void fadeOut(QWidget* parent, const QPixmap& shot, const QRect& at, const Animation& animation);
