/*
 * Converts the templates' dialog units to pixels. dialogFont and screenDpi give the font, and
 * dialogBaseUnits measures it. dialogRect and dialogSize then scale template coordinates by those
 * base units through mulDiv, so every pixel value is rounded the same way.
 */
#include "ui/dialog_units.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdint>

namespace lc {

int mulDiv(int number, int numerator, int denominator) {
  const int64_t product = static_cast<int64_t>(number) * numerator;
  // Adding |denominator| to twice |product| and dividing by twice |denominator| rounds the
  // magnitude half up. For 8 * 96 / 72 that is (1536 + 72) / 144 = 11, where 768 / 72 is 10.67;
  // the sign is applied afterwards, so halves round away from zero.
  const int64_t magnitude = (std::llabs(product) * 2 + std::llabs(denominator)) /
                            (std::llabs(static_cast<int64_t>(denominator)) * 2);
  const bool negative = (product < 0) != (denominator < 0);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

QFont dialogFont(int dpi) {
  // Faces whose average width and height at this size give the same base
  // units (6 x 13 at 96 dpi), so the templates' texts fit their controls.
  static const bool substituted = [] {
    QFont::insertSubstitutions(
        QStringLiteral("MS Sans Serif"),
        {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans Condensed"),
         QStringLiteral("Liberation Sans Narrow")});
    return true;
  }();
  (void)substituted;
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(mulDiv(8, dpi, 72));
  return font;
}

int screenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 96;
  return static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
}

DialogBaseUnits dialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int alphabet = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The first value is half the average letter width, rounded: an alphabet 312 pixels wide gives
  // (12 + 1) / 2 = 6.
  return {(alphabet / 26 + 1) / 2, metrics.height()};
}

QRect dialogRect(const DialogBaseUnits& base, int x, int y, int w, int h) {
  // With base units 6 x 13, a template width of 100 becomes mulDiv(100, 6, 4) = 150 pixels and a
  // height of 50 becomes 650 / 8 = 81.
  return {mulDiv(x, base.x, 4), mulDiv(y, base.y, 8), mulDiv(w, base.x, 4), mulDiv(h, base.y, 8)};
}

QSize dialogSize(const DialogBaseUnits& base, int w, int h) {
  return {mulDiv(w, base.x, 4), mulDiv(h, base.y, 8)};
}

}  // namespace lc
