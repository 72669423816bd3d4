#pragma once

#include <QProxyStyle>

// Fusion with its menus drawn in the look, as the picker's list is: the popover surface with its
// radius and hairline, rows inside its margin, the highlighted row drawn as the tab strip draws
// its selection, checks in a column before the texts, shortcuts at the end, the look's text
// colours. The menu bar's open title is a chosen row too. Keys, shortcuts and checks work as
// the style's own menus do; only the painting and the sizes are the look's. Assistive
// technology reads them through MenuAccessible.
//
//     app.setStyle(new MenuStyle); // installLook does this
class MenuStyle : public QProxyStyle {
public:
    MenuStyle();

    using QProxyStyle::polish;
    void polish(QWidget* widget) override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                     const QWidget* widget = nullptr) const override;
};
