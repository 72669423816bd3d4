/*
 * Checks how the header turns the microphone's state and the user's clicks into calls on the
 * Store. The plain rules are tested on static functions without a widget. The other tests first
 * call header(), which makes the Store and the shown view, then set a state, click the pill, and
 * compare the calls the microphone recorded with what the header shows. Each helper settles after
 * its action, so a test reads the outcome and not a step on the way.
 */
#include "ui/Header.h"

#include "store/StoreFixture.h"
#include "ui/IssueStatusButton.h"
#include "ui/Label.h"
#include "ui/MicPill.h"
#include "ui/Surfaces.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using State = StationMicControl::State;

// A header over a Store with a Station configured and a microphone that records its calls.
class HeaderTest : public StoreTest {
protected:
    // The Station has to be in the configuration before make() builds the Store. The returned
    // reference is good until TearDown or another call, which replaces the view.
    Header& header(bool station = true)
    {
        if (station)
            writeConfig("\"station\": {\"host\": \"station.lan\"}");
        Store& s = make();
        settle();
        view = std::make_unique<Header>(s, *defaults);
        view->resize(1200, 60);
        view->show();
        return *view;
    }

    void setState(State state)
    {
        // The number and the empty text stay the same for all states, so the cases differ by state
        // alone.
        store->applyMicStatus({state, -120, {}});
        settle();
    }

    void clickPill()
    {
        view->micPill()->click();
        settle();
    }

    // Gives null both when no question is open and when no button has exactly this text, so
    // callers check the result before they click.
    QAbstractButton* confirmation(const QString& text)
    {
        QMessageBox* box = view->rebootConfirmation();
        if (!box)
            return nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    // The calls the Store made on the microphone beyond its start-up.
    QStringList switches()
    {
        QStringList out;
        // The list grows over the whole test, so callers either compare it with an earlier copy or
        // expect every call since the start.
        for (const QString& call : micCalls())
            if (call.startsWith(u"use "_s) || call == u"reboot"_s)
                out << call;
        return out;
    }

    void TearDown() override
    {
        // The header was built on the fixture's Store and defaults, so it goes before the base
        // class tears down.
        view.reset();
        StoreTest::TearDown();
    }

    std::unique_ptr<Header> view;
};

} // namespace

TEST(HeaderRules, AClickActsByTheMicrophoneState)
{
    const std::pair<State, Header::MicAction> cases[] = {
        {State::noDriver, Header::MicAction::switchInput}, {State::idle, Header::MicAction::switchInput},
        {State::streaming, Header::MicAction::switchInput}, {State::lingering, Header::MicAction::switchInput},
        {State::broken, Header::MicAction::confirmReboot},  {State::rebooting, Header::MicAction::nothing},
        {State::error, Header::MicAction::switchInput},
    };
    for (const auto& [state, action] : cases)
        EXPECT_EQ(Header::micAction(state), action) << toString(state).toStdString();
}

TEST(HeaderRules, TheClockShowsHoursAndMinutes)
{
    // Seconds are cut off and not rounded: 9:05:59 is still 09:05.
    EXPECT_EQ(Header::clockText(QTime(9, 5, 59)), u"09:05"_s);
    EXPECT_EQ(Header::clockText(QTime(9, 6, 0)), u"09:06"_s);
    EXPECT_EQ(Header::clockText(QTime(23, 0, 0)), u"23:00"_s);
}

TEST_F(HeaderTest, WithoutAStationThereIsNoPillAndNoQuestion)
{
    Header& h = header(false);
    EXPECT_TRUE(h.micPill()->isHidden());
    // isHidden() tells only of a widget's own flag, so a tag inside a hidden parent would not
    // count as hidden; the parent is asked instead.
    EXPECT_TRUE(h.demoTag()->parentWidget()->isHidden());
    EXPECT_FALSE(h.issuePill()->isHidden());
    // Five characters, as in 09:05, hold at whatever time the test runs.
    EXPECT_EQ(h.clock()->text().size(), 5);
}

TEST_F(HeaderTest, ClicksSwitchTheInputBothWaysInEveryQuietState)
{
    Header& h = header();
    ASSERT_FALSE(h.micPill()->isHidden());
    for (State state : {State::noDriver, State::idle, State::streaming, State::lingering, State::error}) {
        setState(state);
        const QStringList before = switches();
        // The input chosen in one round carries into the next, so the expected call alternates: if
        // noDriver switches on, idle switches off, streaming on again.
        const bool wasDefault = store->stationIsDefaultInput();
        clickPill();
        const QString expected = wasDefault ? u"use off BlackHole 2ch"_s : u"use on BlackHole 2ch"_s;
        EXPECT_EQ(switches(), before + QStringList{expected}) << toString(state).toStdString();
        EXPECT_EQ(store->stationIsDefaultInput(), !wasDefault);
        EXPECT_EQ(h.rebootConfirmation(), nullptr);
    }
    // A switch that fails shows only in the re-read state.
    {
        // The block frees the lock before the click below, so it is not held while the click is
        // handled.
        std::lock_guard hold(world.mic->lock);
        world.mic->switchWorks = false;
    }
    const bool was = store->stationIsDefaultInput();
    clickPill();
    EXPECT_EQ(store->stationIsDefaultInput(), was);
    // The pill follows the re-read value.
    EXPECT_EQ(h.micPill()->model(), MicPill::build(store->mic(), was));
}

TEST_F(HeaderTest, ARebootingStationIgnoresClicks)
{
    header();
    setState(State::rebooting);
    clickPill();
    // The list also picks up "reboot", so empty means the click neither switched the input nor
    // restarted the Station.
    EXPECT_TRUE(switches().isEmpty());
    EXPECT_EQ(view->rebootConfirmation(), nullptr);
}

TEST_F(HeaderTest, ABrokenStationAsksBeforeItReboots)
{
    header();
    setState(State::broken);
    clickPill();
    ASSERT_NE(view->rebootConfirmation(), nullptr);
    EXPECT_EQ(view->rebootConfirmation()->text(), u"Перезагрузить Станцию?"_s);
    EXPECT_EQ(view->rebootConfirmation()->informativeText(),
              u"Алиса будет недоступна около минуты. Микрофон Станции включится сам, когда она поднимется."_s);
    EXPECT_TRUE(switches().isEmpty()) << "the input is never switched while broken";

    // "Отмена" leaves the Station as it is.
    ASSERT_NE(confirmation(u"Отмена"_s), nullptr);
    confirmation(u"Отмена"_s)->click();
    settle();
    EXPECT_EQ(view->rebootConfirmation(), nullptr);
    EXPECT_TRUE(switches().isEmpty());

    // The state is still broken after the refusal, so a second click has to ask again.
    clickPill();
    ASSERT_NE(confirmation(u"Перезагрузить"_s), nullptr);
    confirmation(u"Перезагрузить"_s)->click();
    settle();
    // The whole list is compared: one reboot, nothing left from the refused question and no switch
    // of the input beside it.
    EXPECT_EQ(switches(), QStringList{u"reboot"_s});
    EXPECT_EQ(view->rebootConfirmation(), nullptr);
}

TEST_F(HeaderTest, TheDemonstrationTagFollowsTheStore)
{
    Header& h = header(false);
    // Loaded after the header was built, so the tag can appear only if the live header follows the
    // Store.
    store->loadDemo();
    settle();
    EXPECT_FALSE(h.demoTag()->parentWidget()->isHidden());
    // The demonstration has no Station.
    EXPECT_TRUE(h.micPill()->isHidden());
}
