/*
 * Builds the dashboard's top row once, then keeps it current from two sources: the minute clock's
 * turns rewrite the time, and store changes update the tag and the Station pill. The microphone
 * state is not cached here, so a click on the pill reads the store at that moment and does
 * nothing, toggles the default input or asks before a reboot.
 */
#include "ui/Header.h"

#include "store/Store.h"
#include "ui/IssueStatusButton.h"
#include "ui/Label.h"
#include "ui/MicPill.h"
#include "ui/Readable.h"
#include "ui/Surfaces.h"
#include "ui/ThemeFont.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

using State = StationMicControl::State;

// The identity block: "P" and "X" on one baseline with the name, the name 11 after the
// monogram (1 between the items, 10 before the name).
QList<Label::Run> identityRuns()
{
    return {{u"P"_s, ThemeFont::display(24), {ColorRole::text}},
            {u"X"_s, ThemeFont::display(24), {ColorRole::accent}, 1},
            {u"Pelorix"_s, ThemeFont::display(15), {ColorRole::secondary}, 11}};
}

} // namespace

Header::MicAction Header::micAction(State state)
{
    // States other than rebooting and broken toggle the input, and so will a state added to the
    // enum later unless it gets its own case.
    switch (state) {
    case State::rebooting:
        return MicAction::nothing;
    case State::broken:
        return MicAction::confirmReboot;
    default:
        return MicAction::switchInput;
    }
}

QString Header::clockText(const QTime& t)
{
    return QLocale().toString(t, u"HH:mm"_s);
}

Header::Header(Store& s, UserDefaults& defaults, QWidget* parent) : QWidget(parent), store(s)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 14, 0, 0);
    row->setSpacing(16);

    identity = new Label;
    identity->setRuns(identityRuns());
    Readable::setName(identity, u"Pelorix"_s);
    row->addWidget(identity, 0, Qt::AlignVCenter);

    // The tag sits 6 further from the name than the items' spacing; the margin goes with it.
    auto* tagBox = new QWidget;
    auto* tagLine = new QHBoxLayout(tagBox);
    tagLine->setContentsMargins(6, 0, 0, 0);
    demo = new DemoTag;
    tagLine->addWidget(demo);
    row->addWidget(tagBox, 0, Qt::AlignVCenter);

    row->addStretch(1);

    mic = new MicPill;
    connect(mic, &QAbstractButton::clicked, this, &Header::micClicked);
    row->addWidget(mic, 0, Qt::AlignVCenter);

    issues = new IssueStatusButton(store, defaults);
    row->addWidget(issues, 0, Qt::AlignVCenter);

    time = new Label({}, ThemeFont::mono(20, QFont::DemiBold), {ColorRole::text});
    time->setKeepWidth(true);
    row->addWidget(time, 0, Qt::AlignVCenter);
    connect(&MinuteClock::shared(), &MinuteClock::turned, this, &Header::tick);
    tick();

    connect(&store, &Store::changed, this, [this](Store::Fields fields) {
        // The mask must list what refresh() reads: a field missing here would stay stale on screen
        // until a listed one changed.
        if (fields & (Store::Field::isDemo | Store::Field::hasStation | Store::Field::mic |
                      Store::Field::stationIsDefaultInput))
            refresh();
    });
    refresh();
}

void Header::refresh()
{
    // Hides the box, not just the tag, since an empty visible box would still take up its 6 margin
    // and the row's spacing of 16.
    demo->parentWidget()->setVisible(store.isDemo());
    mic->setVisible(store.hasStation());
    mic->setModel(MicPill::build(store.mic(), store.stationIsDefaultInput()));
}

void Header::tick()
{
    time->setText(clockText(store.now().toLocalTime().time()));
}

void Header::micClicked()
{
    switch (micAction(store.mic().state)) {
    case MicAction::nothing:
        return;
    case MicAction::switchInput:
        store.setStationDefaultInput(!store.stationIsDefaultInput());
        return;
    case MicAction::confirmReboot:
        break;
    }
    // open() returns at once, so the question may still be up on another call. The QPointer clears
    // itself when closing deletes the box, which lets a later click ask again.
    if (confirm)
        return;
    confirm = new QMessageBox(this);
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    confirm->setIcon(QMessageBox::Question);
    confirm->setWindowTitle(u"Перезагрузить Станцию?"_s);
    confirm->setText(u"Перезагрузить Станцию?"_s);
    confirm->setInformativeText(
        u"Алиса будет недоступна около минуты. Микрофон Станции включится сам, когда она поднимется."_s);
    QPushButton* reboot = confirm->addButton(u"Перезагрузить"_s, QMessageBox::AcceptRole);
    QPushButton* cancel = confirm->addButton(u"Отмена"_s, QMessageBox::RejectRole);
    // Enter and Escape both choose the cancel button, so a reboot takes a deliberate choice of the
    // other one.
    confirm->setDefaultButton(cancel);
    confirm->setEscapeButton(cancel);
    connect(reboot, &QAbstractButton::clicked, this, [this] { store.stationMic().rebootStation(); });
    confirm->open();
}
