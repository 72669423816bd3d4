#pragma once

#include "ui/Readable.h"

#include <QRegion>
#include <QSize>
#include <QWidget>

#include <utility>

// The painter half of a view: a widget that paints one model (texts, fractions, colour roles)
// and knows none of the rules that made it. The model builder (a pure function, tested as a
// table) makes the model from the Store's records; the page hands it over with setModel, which
// repaints only on a change and asks for a new layout only when the size changes.
//
//     struct VolumeTileModel {
//         QString label, free;
//         Tint tint;
//         bool operator==(const VolumeTileModel&) const = default;
//     };
//     class VolumeTile : public ModelView<VolumeTileModel> {
//         void paintEvent(QPaintEvent*) override { ... current.free ... }
//     };
template <class M> class ModelView : public QWidget {
public:
    using Model = M;

    explicit ModelView(QWidget* parent = nullptr) : QWidget(parent) {}

    void setModel(const Model& model)
    {
        if (model == current)
            return;
        const QSize before = sizeHint();
        const Model old = std::exchange(current, model);
        changed(old);
        if (sizeHint() != before)
            updateGeometry();
        update(changedArea(old));
        Readable::announce(this);
    }
    const Model& model() const { return current; }

protected:
    // After a change, before the repaint (an animation starts here).
    virtual void changed(const Model& /*old*/) {}
    // What a change from `old` to the current model repaints: a figure that ticks every few
    // seconds need not repaint the row it stands in.
    virtual QRegion changedArea(const Model& /*old*/) const { return rect(); }

    Model current;
};
