#pragma once

#include <QString>

// A tooltip that shows `text` as it stands. Qt renders a tooltip that looks like markup as
// rich text, and some tooltips carry outside text (a failure detail from the Station).
QString plainToolTip(const QString& text);
