// Dialog units: the coordinates the dialog templates are written in,
// converted to pixels from the dialog font the way the window system of the
// templates does it. A horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height.
#pragma once

#include <QFont>
#include <QRect>

namespace lc {

// number * numerator / denominator, computed in 64 bits and rounded to the
// nearest integer, halves away from zero. denominator must not be 0.
int mulDiv(int number, int numerator, int denominator);

struct DialogBaseUnits {
  int x;  // (width of "A..Za..z" / 26 + 1) / 2
  int y;  // the font's height
};

// The templates' font, "MS Sans Serif" at 8 points, with the pixel size the
// window system gives it at `dpi`: MulDiv(8, dpi, 72). Where that family is
// missing the font database substitutes its nearest sans-serif face.
QFont dialogFont(int dpi);
// The logical dpi of the primary screen (96 when there is none).
int screenDpi();
DialogBaseUnits dialogBaseUnits(const QFont& font);

// A rectangle of the templates in pixels.
QRect dialogRect(const DialogBaseUnits& base, int x, int y, int w, int h);
QSize dialogSize(const DialogBaseUnits& base, int w, int h);

}  // namespace lc
