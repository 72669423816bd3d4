#pragma once

#include "collectors/MacSnapshot.h"
#include "limits/AILimit.h"
#include "mic/StationMicControl.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

class QSystemTrayIcon;
class Store;

// What stays in the panel of the desktop: the status symbol with its two badges (the
// microphone and a used-up AI quota) and the figures of the label, which a Linux tray can
// only show as the icon's tooltip ("Pelorix" over "Claude 100% · 12,3 ГБ").
struct MenuBarLabelModel {
    bool micStreaming = false;
    bool micBroken = false;
    // "Claude 100%" while a quota is used up.
    std::optional<QString> exhausted;
    // "exclamationmark.triangle" with issues, else "gauge.with.dots.needle.50percent".
    QString statusSymbol;
    // The computer's used memory, "12,3 ГБ".
    std::optional<QString> memory;

    bool operator==(const MenuBarLabelModel&) const = default;
};

// The tray icon over the Store: redrawn and re-labelled whenever what it shows changes.
class MenuBarLabel : public QObject {
    Q_OBJECT
public:
    using Model = MenuBarLabelModel;

    // Bytes / 2^30 with one decimal, printf-style, decimal comma: "12,3".
    static QString gigabytes(quint64 bytes);
    static Model build(StationMicControl::State mic, const std::optional<AILimit>& exhausted,
                       bool hasIssues, const std::optional<MacSnapshot>& mac);
    static Model build(const Store& store);
    // "Pelorix" over the label's texts joined by " · " (a StatusNotifier host shows it as the
    // tooltip's title); "Pelorix" alone when it has none.
    static QString toolTip(const Model& model);
    // The icon drawn at `side` pixels: the status symbol, the quota badge at the bottom left,
    // the microphone badge at the bottom right.
    static QImage draw(const Model& model, int side);
    static QIcon icon(const Model& model);

    explicit MenuBarLabel(Store& store, QObject* parent = nullptr);
    ~MenuBarLabel() override;

    QSystemTrayIcon* trayIcon() const { return tray; }
    const Model& model() const { return current; }
    void show();

signals:
    // A click on the icon.
    void activated();

private:
    void refresh();

    Store& store;
    QSystemTrayIcon* tray;
    Model current;
    bool drawn = false;
};
