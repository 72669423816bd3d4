#include "ui/PointingHand.h"

#include <QWidget>

// Qt keeps the cursor per widget and restores the arrow on leaving by itself.
void pointingHand(QWidget* widget)
{
    widget->setCursor(Qt::PointingHandCursor);
}
