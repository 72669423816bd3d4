#include "MacSnapshot.h"

using namespace Qt::StringLiterals;

QString MemoryInfo::pressure() const
{
    if (freePercent >= 30)
        return u"норма"_s;
    if (freePercent < 15)
        return u"высокое"_s;
    return u"повышенное"_s;
}
