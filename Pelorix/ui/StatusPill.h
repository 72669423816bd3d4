#pragma once

#include "common/Level.h"
#include "ui/Palette.h"

#include "ui/ModelView.h"
#include "ui/Readable.h"

#include <QString>

// A capsule with a dot and a word, at its natural size. warn and bad are in their colour; an ok
// pill is bright when active, quiet when not.
//
//     pill->setModel(StatusPill::build(u"интернет есть"_s, Level::ok, true));
struct StatusPillDrawing {
    QString text;
    Tint textTint;
    Tint dot;
    Tint fill;
    bool operator==(const StatusPillDrawing&) const = default;
};

class StatusPill : public ModelView<StatusPillDrawing>, public Readable {
public:
    Reading reading() const override;
    static Model build(const QString& text, Level level, bool active);

    explicit StatusPill(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
};
