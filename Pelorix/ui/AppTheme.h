#pragma once

#include "config/EnumWords.h"

#include <QString>

// The two looks of the dashboard, in the order of the look picker. The raw value is the word
// kept in the "theme" preference; any other word gives no look.
enum class AppTheme { graphite, classic };

template <>
inline constexpr std::array<QStringView, 2> enumWords<AppTheme>{u"graphite", u"classic"};

// "Графит", "Классика".
QString title(AppTheme theme);
