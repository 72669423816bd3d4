#pragma once

#include "mic/StationMicControl.h"
#include "ui/Buttons.h"
#include "ui/Palette.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <optional>

// The header's picture of the Station microphone: whether it listens, fails, reboots or
// merely waits as the default input, and (in the tooltip) what a click will do. The header
// decides what the click does; the pill only shows.
class MicPill : public PlainButton {
    Q_OBJECT
public:
    struct Model {
        bool spinner = false; // rebooting: a small spinner instead of the icon
        QString symbol;
        Tint iconTint;
        QString text;
        Tint textTint;
        std::optional<Tint> fill;
        Tint border;
        QString tooltip;
        bool operator==(const Model&) const = default;
    };

    static Model build(const StationMicControl::Status& status, bool isDefault);

    explicit MicPill(QWidget* parent = nullptr);
    void setModel(const Model& model);
    const Model& model() const { return current; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintLabel(QPainter& p, const QRectF& rect) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void paintSpinner(QPainter& p, const QRectF& box);
    void followSpinner();

    Model current;
    QTimer spin;
    QElapsedTimer spinClock;
};
