#pragma once

#include <QFont>

// Fonts of the dashboard. Sizes are device-independent pixels ("points" of the designs),
// fractions allowed (11.5, 12.5); Qt sets text in whole device pixels, so at a pixel ratio of 1
// an 11.5 comes out at 12, at 2 it is exact.
//
// Roboto is the face of both looks: its ten digits share one advance, so changing figures do
// not jitter (Qt 6.4 has no font features to ask for tabular digits). The classic look's
// rounded design has no Debian face with such digits, so it stays Roboto as well. DejaVu Sans
// stands in when Roboto is missing.
//
//     p.setFont(ThemeFont::mono(13, QFont::Medium));
//     QFont title = ThemeFont::display(15);
//
// Weights: QFont::Medium and QFont::DemiBold (the designs' "medium" and "semibold") both map
// to Roboto Medium; QFont::ExtraBold and QFont::Black ("heavy") to Roboto Black.
namespace ThemeFont {

// Loads the Roboto files of fonts-roboto-unhinted for this process. Call once after the
// application object exists; the other makers call it themselves when needed.
void install();
// "Roboto", or "DejaVu Sans" when Roboto could not be loaded.
QString family();

// Large figures and titles: heavy.
QFont display(double size);
// Figures: digits of one width.
QFont mono(double size, QFont::Weight weight = QFont::Normal);
// Plain text of a size and weight.
QFont system(double size, QFont::Weight weight = QFont::Normal);
// The monospaced design, for facts and log lines: DejaVu Sans Mono.
QFont monospaced(double size, QFont::Weight weight = QFont::Normal);

} // namespace ThemeFont
