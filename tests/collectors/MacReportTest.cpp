/*
 * Checks the exact text made from hand-filled snapshots, with lines in the order memory, apps,
 * disks and power. The first snapshot fixes units and rounding, the second puts control characters
 * into names, and the third leaves out what may be absent.
 */
#include "collectors/MacReport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The sentences name the system the report runs on: its memory figures, its disk.
TEST(MacReport, LinesOfAFixedSnapshot)
{
    constexpr quint64 gib = 1ull << 30;
    MacSnapshot s;
    // Used memory is app + wired + compressed, without cached: 6 + 1.25 + 0.5 = 7.75 GiB, shown as
    // 7,8. The free percentage is printed as given, not derived from these.
    s.memory = {.total = 16 * gib,
                .app = 6 * gib,
                .wired = gib + gib / 4, // 1.25 GiB
                .compressed = gib / 2,
                .cached = 3 * gib,
                .freePercent = 41};
    // Sizes below 1 GiB switch to whole megabytes, so 512 KiB shows as 0.
    s.apps = {{u"Safari"_s, 2 * gib + gib / 2, 12.25, 9},
              {u"Claude Code"_s, 700ull << 20, 104.5, 3},
              {u"ssh"_s, 512 * 1024, 0, 1}};
    // The volume at "/" is printed under the system name passed to lines(), not its label; the
    // other keeps its label. Free space above the total is printed as it stands.
    s.disks = {{u"MacBook"_s, u"/"_s, 494 * gib + gib / 2, 120 * gib + gib / 2},
               {u"Архив"_s, u"/Volumes/Архив"_s, 2 * gib, 3 * gib}};
    s.power = {.percent = 87, .onAC = false, .charging = false};

    EXPECT_EQ(MacReport::lines(s, u"Linux"_s), (QStringList{
                                       u"Память: 7,8 из 16 ГБ, свободно по Linux 41%"_s,
                                       u"  Safari: 2,5 ГБ, ЦП 12,2%"_s,
                                       u"  Claude Code: 700 МБ, ЦП 104,5%"_s,
                                       u"  ssh: 0 МБ, ЦП 0,0%"_s,
                                       u"Диск Linux: свободно 120 из 494 ГБ"_s,
                                       u"Диск Архив: свободно 3 из 2 ГБ"_s,
                                       u"Питание: 87%, батарея"_s,
                                   }));

    // Process and volume names are outside text: no escape or line feed gets printed.
    MacSnapshot odd = s;
    // Escape, bell and line feed each become one space, hence two spaces before "next".
    odd.apps = {{u"evil\u001b]0;x\u0007\nnext"_s, 512 * 1024, 0, 1}};
    odd.disks = {{u"USB\u001b[2J"_s, u"/media/usb"_s, 2 * gib, gib}};
    const QStringList oddLines = MacReport::lines(odd, u"Linux"_s);
    EXPECT_EQ(oddLines[1], u"  evil ]0;x  next: 0 МБ, ЦП 0,0%"_s);
    EXPECT_EQ(oddLines[2], u"Диск USB [2J: свободно 1 из 2 ГБ"_s);
    // U+202E reverses the display order of the text after it; it too becomes a space, following
    // the two of the indent.
    odd.apps = {{u"\u202etxt.exe"_s, 512 * 1024, 0, 1}};
    EXPECT_EQ(MacReport::lines(odd, u"Linux"_s)[1], u"   txt.exe: 0 МБ, ЦП 0,0%"_s);

    // No apps, no volumes, no battery figure on mains power.
    MacSnapshot bare;
    // 1.5 GiB is shown as 2, and an untouched freePercent reads as 100.
    bare.memory.total = gib / 2 * 3;
    bare.power = {.percent = std::nullopt, .onAC = true};
    EXPECT_EQ(MacReport::lines(bare, u"Linux"_s), (QStringList{u"Память: 0,0 из 2 ГБ, свободно по Linux 100%"_s,
                                                   u"Питание: —, сеть"_s}));
}
