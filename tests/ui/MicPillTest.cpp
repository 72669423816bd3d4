/*
 * Checks how a microphone state and a default-input flag turn into what the pill shows, then how
 * the widget itself behaves. MicPill::build makes a model without needing a widget, so the table
 * test compares its members directly. The other two tests pass a built model to setModel and look
 * at the tooltip, the size, focus and clicks. The expected tooltips that several rows share are
 * constants, so a change of wording is made once.
 */
#include "ui/MicPill.h"
#include "ui/Surfaces.h"

#include <QAccessible>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using State = StationMicControl::State;

const QString giveBack =
    u"Нажми, чтобы вернуть микрофон MacBook. Станция включается сама, когда приложение слушает микрофон."_s;
const QString makeDefault = u"Нажми, чтобы сделать Станцию микрофоном Mac по умолчанию"_s;
// The trailing space belongs to the expected text: the failure detail follows it directly, so the
// two read as separate sentences.
const QString rebootOffer = u"Нажми, чтобы перезагрузить Станцию по сети — шнур выдёргивать не нужно. "_s;

} // namespace

TEST(MicPill, IconLabelOutlineAndTooltipByState)
{
    struct Case {
        State state;
        bool isDefault;
        QString detail;
        // icon: a symbol, or "spinner"
        QString icon;
        ColorRole iconRole;
        QString text;
        ColorRole textRole;
        // Empty when the pill has no fill of its own, which the table expects for every state but
        // streaming and broken.
        std::optional<Tint> fill;
        Tint border;
        QString tooltip;
    };
    // Only the role is given, so the other member keeps its default, while the coloured borders
    // state 0.5.
    const Tint hairline{ColorRole::hairline};
    const Case cases[] = {
        // Streaming wins over the default input, in the label; the tooltip still offers it back.
        {State::streaming, true, {}, u"mic.fill"_s, ColorRole::accent, u"Станция слушает"_s, ColorRole::text,
         Tint{ColorRole::accent, 0.12}, {ColorRole::accent, 0.5}, giveBack},
        {State::streaming, false, {}, u"mic.fill"_s, ColorRole::accent, u"Станция слушает"_s, ColorRole::text,
         Tint{ColorRole::accent, 0.12}, {ColorRole::accent, 0.5}, makeDefault},
        {State::broken, true, u"ssh: таймаут"_s, u"arrow.clockwise"_s, ColorRole::bad,
         u"Станция сбоит — перезагрузить"_s, ColorRole::text, Tint{ColorRole::bad, 0.12}, {ColorRole::bad, 0.5},
         rebootOffer + u"ssh: таймаут"_s},
        // An empty detail leaves the sentence with its trailing space.
        {State::broken, false, {}, u"arrow.clockwise"_s, ColorRole::bad, u"Станция сбоит — перезагрузить"_s,
         ColorRole::text, Tint{ColorRole::bad, 0.12}, {ColorRole::bad, 0.5}, rebootOffer},
        {State::rebooting, true, {}, u"spinner"_s, ColorRole::secondary, u"Станция перезагружается…"_s,
         ColorRole::secondary, std::nullopt, hairline, u"Ждём, пока Станция поднимется"_s},
        {State::idle, false, {}, u"mic"_s, ColorRole::secondary, u"Станция-микрофон выключен"_s,
         ColorRole::secondary, std::nullopt, hairline, makeDefault},
        {State::idle, true, {}, u"mic"_s, ColorRole::secondary, u"Станция-микрофон: ждёт"_s, ColorRole::secondary,
         std::nullopt, hairline, giveBack},
        {State::lingering, true, {}, u"mic"_s, ColorRole::secondary, u"Станция-микрофон: дослушивает"_s,
         ColorRole::secondary, std::nullopt, hairline, giveBack},
        {State::noDriver, true, {}, u"mic.slash"_s, ColorRole::secondary,
         u"Станция-микрофон: нет драйвера BlackHole"_s, ColorRole::secondary, std::nullopt, hairline, giveBack},
        {State::error, true, u"нет ssh"_s, u"mic.slash"_s, ColorRole::secondary, u"Станция-микрофон: ошибка"_s,
         ColorRole::secondary, std::nullopt, hairline, giveBack},
        {State::error, false, {}, u"mic.slash"_s, ColorRole::secondary, u"Станция-микрофон выключен"_s,
         ColorRole::secondary, std::nullopt, hairline, makeDefault},
    };
    for (const Case& c : cases) {
        // The middle value is -30 for every row, so the table does not test whether it matters.
        const MicPill::Model m = MicPill::build({c.state, -30, c.detail}, c.isDefault);
        // The two streaming rows share a label; the flag tells them apart in a failure message.
        const std::string what = c.text.toStdString() + (c.isDefault ? " (default)" : "");
        // With the spinner on, the symbol is ignored and the table's word takes its place, so one
        // column covers both kinds of icon.
        EXPECT_EQ(m.spinner ? u"spinner"_s : m.symbol, c.icon) << what;
        // Icon and text are compared by role alone; fill and border below are compared whole, so a
        // change from 0.12 to 0.2 fails there.
        EXPECT_EQ(m.iconTint.role, c.iconRole) << what;
        EXPECT_EQ(m.text, c.text) << what;
        EXPECT_EQ(m.textTint.role, c.textRole) << what;
        EXPECT_EQ(m.fill, c.fill) << what;
        EXPECT_EQ(m.border, c.border) << what;
        EXPECT_EQ(m.tooltip, c.tooltip) << what;
    }
}

TEST(MicPill, AFailureDetailLikeMarkupShowsAsItsOwnText)
{
    MicPill pill;
    // Qt tooltips detect rich text by themselves, so an unescaped detail would show as bold text
    // with its tags gone.
    pill.setModel(MicPill::build({State::broken, -120, u"<b>сбой</b>"_s}, false));
    EXPECT_FALSE(pill.toolTip().contains(u"<b>"_s));
    EXPECT_TRUE(pill.toolTip().contains(u"&lt;b&gt;сбой&lt;/b&gt;"_s));
    EXPECT_EQ(pill.sizeHint().height(), 36);
}

// Tab reaches the pill, named by its text; Return and Space press it, and its ring shows.
TEST(MicPill, TheKeyboardReachesAndPressesIt)
{
    QWidget window;
    // Created before the pill, so it comes first in Qt's tab order and a single Tab leads from it
    // to the pill.
    auto* before = new QPushButton(u"до"_s, &window);
    auto* pill = new MicPill(&window);
    pill->move(0, 40);
    pill->setModel(MicPill::build({State::idle, -120, {}}, false));
    window.resize(300, 100);
    window.show();
    window.activateWindow();
    // Keyboard focus needs an active window; without one the checks below would fail for an
    // unrelated reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int pressed = 0;
    QObject::connect(pill, &QAbstractButton::clicked, [&] { ++pressed; });
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(pill->hasFocus());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(pill);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), pill->model().text);
    // Rules out the comparison above passing because both texts are empty.
    EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty());
    QTest::keyClick(pill, Qt::Key_Return);
    QTest::keyClick(pill, Qt::Key_Space);
    EXPECT_EQ(pressed, 2);
    EXPECT_TRUE(Surfaces::focusShown(pill));
}
