#pragma once

#include "collectors/MacSnapshot.h"
#include "common/Issue.h"
#include "common/Level.h"
#include "limits/AILimit.h"
#include "mic/StationMicControl.h"
#include "ui/Keyed.h"
#include "ui/Meter.h"
#include "ui/Palette.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class DemoTag;
class Label;
class QTimer;
class Store;
class SwitchToggle;
class ThemedButton;

// What the panel of the tray icon shows, row by row; a row left empty is not shown.
struct MenuBarPanelModel {
    struct IssueLine {
        QString key;
        QString text;
        Level level = Level::ok;
        bool operator==(const IssueLine&) const = default;
    };
    // A switch with its title and the hint under it.
    struct Switch {
        bool on = false;
        QString title;
        QString hint;
        Tint hintTint;
        bool operator==(const Switch&) const = default;
    };
    struct Line {
        QString text;
        Tint tint;
        bool operator==(const Line&) const = default;
    };
    // A copy command of an issue row's menu: its title and what it puts on the clipboard.
    struct Copy {
        QString title;
        QString text;
        bool operator==(const Copy&) const = default;
    };

    Level worst = Level::ok;
    QString count;
    bool demo = false;
    // The first five issues.
    QList<IssueLine> issues;
    // Every issue's text, one a line, when there are two or more.
    std::optional<QString> allTexts;
    std::optional<QString> fleetLine;
    QList<MeterDrawing> limits;
    std::optional<MeterDrawing> macMemory;
    std::optional<MeterDrawing> vpsMemory;
    std::optional<Switch> station;
    bool reboot = false;
    std::optional<Switch> telegram;
    // "Сервер — завтра".
    std::optional<QString> payment;
    std::optional<Line> age;
    // "версия 0.1".
    std::optional<QString> version;

    bool operator==(const MenuBarPanelModel&) const = default;
};

// The panel that opens from the tray icon: 320 wide, as tall as its rows. It holds nothing of
// its own; every row is built from the Store, and the data age is redrawn every 10 s while the
// panel is shown. A hidden panel does no work until it is shown again.
//
// Rows carry object names for the tests: "count", "demoTag", "issue0" ... "issue4",
// "fleetLine", "limit0" ..., "macMemory", "vpsMemory", "station", "stationToggle",
// "stationHint", "reboot", "telegram", "telegramToggle", "telegramHint", "payment",
// "dataAge", "divider", "openDashboard", "version", "quit".
class MenuBarPanel : public QWidget {
    Q_OBJECT
public:
    using Model = MenuBarPanelModel;
    static constexpr int width = 320;

    // "Всё в порядке", else "1 проблема", "3 проблемы", "5 проблем".
    static QString countText(qsizetype count);
    // "обновлено 59 с назад", "обновлено 3 мин назад"; muted up to 180 s, then warn.
    static Model::Line ageLine(const QDateTime& updated, const QDateTime& now);
    // "12,3 из 16,0 ГБ".
    static QString memoryText(quint64 used, quint64 total);
    static MeterDrawing macMeter(const MemoryInfo& memory);
    static MeterDrawing vpsMeter(quint64 used, quint64 total);
    // The window used the most; none when no window reports a figure.
    static std::optional<MeterDrawing> limitMeter(const AILimit& limit, const QDateTime& now);
    static QString stationHint(StationMicControl::State state, const QString& detail);
    // "Скопировать", and with two or more issues "Скопировать все".
    static QList<Model::Copy> copies(const Model& model, qsizetype row);
    // The version of the program, when it has one.
    static std::optional<QString> appVersion();

    static Model build(const Store& store, const QDateTime& now);

    // `openWindow` brings the dashboard window up.
    MenuBarPanel(Store& store, std::function<void()> openWindow, QWidget* parent = nullptr);

    const Model& model() const { return current; }
    // The tests' clock; the system's by default.
    void setClock(std::function<QDateTime()> clock);
    // Builds the rows from the Store now.
    void refresh();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

signals:
    // The rows changed height; a popup window follows.
    void resized();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    // Return opens the dashboard, as the default button; Escape closes a popup panel.
    void keyPressEvent(QKeyEvent*) override;

private:
    void apply(const Model& model);
    void showMenu(qsizetype row, const QPoint& at);

    Store& store;
    std::function<void()> openWindow;
    std::function<QDateTime()> clock;
    Model current;
    bool built = false;
    bool stale = true;

    QWidget* header;
    Label* count;
    DemoTag* demoTag;
    QList<Label*> issueRows;
    Label* fleet;
    QWidget* limitBox;
    KeyedWidgets limitRows;
    Meter* macMemory;
    Meter* vpsMemory;
    QWidget* station;
    SwitchToggle* stationToggle;
    Label* stationHintLabel;
    ThemedButton* reboot;
    QWidget* telegram;
    SwitchToggle* telegramToggle;
    Label* telegramHint;
    QWidget* payment;
    Label* paymentText;
    Label* age;
    Label* version;
    QTimer* ageTimer;
};
