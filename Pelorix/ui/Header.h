#pragma once

#include "mic/StationMicControl.h"
#include "platform/MinuteClock.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QWidget>

class DemoTag;
class IssueStatusButton;
class Label;
class MicPill;
class Store;
class UserDefaults;

// The top row of the dashboard: monogram and name, the demonstration tag, the Station pill
// (with a Station configured), the issue pill and the clock: the Store's time, on each turn of
// the application's minute clock.
class Header : public QWidget {
    Q_OBJECT
public:
    // What a click on the Station pill does, by the microphone's state at that moment.
    enum class MicAction { nothing, confirmReboot, switchInput };
    static MicAction micAction(StationMicControl::State state);
    // Hours and minutes, two digits each, in the locale's form.
    static QString clockText(const QTime& time);

    Header(Store& store, UserDefaults& defaults, QWidget* parent = nullptr);

    MicPill* micPill() const { return mic; }
    IssueStatusButton* issuePill() const { return issues; }
    DemoTag* demoTag() const { return demo; }
    Label* clock() const { return time; }
    // The reboot question while it is asked; none otherwise.
    QMessageBox* rebootConfirmation() const { return confirm; }

private:
    void refresh();
    void micClicked();
    void tick();

    Store& store;
    Label* identity;
    DemoTag* demo;
    MicPill* mic;
    IssueStatusButton* issues;
    Label* time;
    QPointer<QMessageBox> confirm;
};
