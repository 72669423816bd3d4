#include "platform/Power.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Power, Supplies)
{
    struct Case {
        const char* tree;
        std::optional<int> percent;
        bool onMains;
        bool charging;
    };
    const QList<Case> cases = {
        // Only the first battery counts; its mains adapter is offline.
        {"laptop", 57, false, false},
        // An unreadable capacity is absent.
        {"charging", std::nullopt, true, true},
        // A desktop fed by one USB-C supply, with a headset's battery beside it.
        {"usbc", std::nullopt, true, false},
        // A laptop whose USB-PD supply is unplugged runs on its battery.
        {"usbpd", 40, false, false},
        // A mouse's battery is not the computer's.
        {"desktop", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree);
        const auto s =
            Power::read(fixturePath(u"platform/%1/sys"_s.arg(QLatin1StringView(c.tree))));
        ASSERT_TRUE(s && *s) << (s ? "" : s.error().toStdString());
        EXPECT_EQ((*s)->percent, c.percent);
        EXPECT_EQ((*s)->onMains, c.onMains);
        EXPECT_EQ((*s)->charging, c.charging);
    }
    // No supply of the computer's own: read, and none.
    for (const QString& none : {u"/nonexistent"_s, fixturePath(u"platform/peripheral/sys"_s)}) {
        const auto s = Power::read(none);
        ASSERT_TRUE(s) << s.error().toStdString();
        EXPECT_EQ(*s, std::nullopt);
    }
}
