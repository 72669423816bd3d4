/*
 * Gives a look its Russian title: Классика for classic, otherwise Графит.
 */
#include "ui/AppTheme.h"

using namespace Qt::StringLiterals;

QString title(AppTheme theme)
{
    return theme == AppTheme::classic ? u"Классика"_s : u"Графит"_s;
}
