#pragma once

class QWidget;

// The pointing-hand cursor over a clickable item, and nothing else (no highlight, no layout).
void pointingHand(QWidget* widget);
