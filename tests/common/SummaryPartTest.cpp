/*
 * Checks how counted parts become one summary line, which names either the failing parts or all
 * that are fine.
 */
#include "common/SummaryPart.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SummaryPart, Line)
{
    const SummaryPart sites{3, 3, u"3 сайта"_s, u"сайты"_s};
    const SummaryPart botsFailing{1, 2, u"2 бота"_s, u"боты"_s};
    const SummaryPart botsFine{2, 2, u"2 бота"_s, u"боты"_s};
    const SummaryPart empty{0, 0, u"0 роутеров"_s, u"роутеры"_s};
    const SummaryPart mailDown{0, 1, u"1 порт"_s, u"порты"_s};
    const SummaryPart overfull{5, 4, u"4 узла"_s, u"узлы"_s};

    // Parts with a total of 0 are left out, and with nothing left there is no line. One failing
    // part hides the fine ones, and failing parts keep their given order. 5 of 4 counts as fine.
    const QList<std::pair<QList<SummaryPart>, std::optional<QString>>> cases{
        {{}, std::nullopt},
        {{empty, empty}, std::nullopt},
        {{sites, botsFailing}, u"Не в порядке: боты 1 из 2"_s},
        {{sites, empty, botsFine}, u"3 сайта, 2 бота: всё в порядке"_s},
        {{mailDown, sites, botsFailing}, u"Не в порядке: порты 0 из 1, боты 1 из 2"_s},
        {{overfull}, u"4 узла: всё в порядке"_s},
    };
    for (const auto& [parts, line] : cases)
        EXPECT_EQ(SummaryPart::line(parts), line) << line.value_or(u"-"_s).toStdString();
}
