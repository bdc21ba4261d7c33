// Banner and icon artwork of the prompts, drawn at run time so that the
// programs carry no image files.
#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>

#include "prompts/prompt_form.h"

namespace lc::prompts {

namespace {

// Three sine traces across the banner: the signal riding on the mains.
void drawMainsWaves(QPainter& p) {
  for (int trace = 0; trace < 3; ++trace) {
    QPainterPath path;
    const double base = 18.0 + 12.0 * trace;
    const double amplitude = 5.0 - trace;
    for (int x = 180; x <= kBannerWidth; x += 2) {
      const double y =
          base + amplitude * std::sin((x / 23.0 + trace * 1.3) * std::numbers::pi / 2.0);
      if (x == 180) {
        path.moveTo(x, y);
      } else {
        path.lineTo(x, y);
      }
    }
    QColor stroke(255, 255, 255, 110 - 25 * trace);
    p.setPen(QPen(stroke, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
}

// A small adaptor with a plug tab on its left and a status lamp.
void drawUsbAdaptor(QPainter& p) {
  p.setPen(QPen(QColor(40, 50, 70), 1.2));
  p.setBrush(QColor(200, 206, 214));
  p.drawRoundedRect(QRectF(10.5, 22.5, 14, 16), 1.5, 1.5);
  p.setBrush(QColor(242, 244, 247));
  p.drawRoundedRect(QRectF(24.5, 16.5, 32, 28), 5, 5);
  p.setBrush(QColor(70, 200, 110));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(48, 24), 2.5, 2.5);
}

// A bridge box with a network jack on its front and a cable leaving it.
void drawEthBridge(QPainter& p) {
  p.setPen(QPen(QColor(235, 240, 238), 3));
  p.drawLine(QPointF(4, 48), QPointF(20, 40));
  p.setPen(QPen(QColor(40, 60, 55), 1.2));
  p.setBrush(QColor(242, 246, 244));
  p.drawRoundedRect(QRectF(14.5, 12.5, 42, 34), 5, 5);
  p.setBrush(QColor(50, 62, 60));
  QPainterPath jack;
  jack.moveTo(21, 38);
  jack.lineTo(21, 28);
  jack.lineTo(25, 28);
  jack.lineTo(25, 25);
  jack.lineTo(31, 25);
  jack.lineTo(31, 28);
  jack.lineTo(35, 28);
  jack.lineTo(35, 38);
  jack.closeSubpath();
  p.drawPath(jack);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 200, 110));
  p.drawEllipse(QPointF(47, 20), 2.5, 2.5);
  p.setBrush(QColor(250, 190, 60));
  p.drawEllipse(QPointF(47, 28), 2.5, 2.5);
}

}  // namespace

QImage drawBanner(Prompt which) {
  const bool usb = which == Prompt::attachUsb;
  QImage image(kBannerWidth, kBannerHeight, QImage::Format_RGB888);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient sky(0, 0, kBannerWidth, kBannerHeight);
  sky.setColorAt(0.0, usb ? QColor(16, 52, 112) : QColor(12, 72, 64));
  sky.setColorAt(1.0, usb ? QColor(66, 128, 204) : QColor(52, 158, 132));
  p.fillRect(image.rect(), sky);
  drawMainsWaves(p);
  if (usb) {
    drawUsbAdaptor(p);
  } else {
    drawEthBridge(p);
  }

  QFont title(QStringLiteral("sans-serif"));
  title.setStyleHint(QFont::SansSerif);
  title.setPixelSize(18);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QPointF(72, 28), QStringLiteral("Connect Hardware"));

  QFont subtitle(title);
  subtitle.setPixelSize(12);
  subtitle.setBold(false);
  p.setFont(subtitle);
  p.setPen(QColor(220, 232, 245));
  p.drawText(QPointF(72, 47),
             usb ? QStringLiteral("USB Adaptor KT310") : QStringLiteral("Ethernet Bridge KT320"));
  return image;
}

namespace {

// A mains plug with a signal bolt, 32 x 32, in colours of the classic
// 16-colour palette and without antialiasing, so the image holds at most 16
// colours besides the transparent background.
QImage drawIconImage() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);

  const QColor navy(0, 0, 128), blue(0, 0, 255), silver(192, 192, 192), grey(128, 128, 128),
      yellow(255, 255, 0), black(0, 0, 0);
  p.setPen(Qt::NoPen);
  p.setBrush(grey);
  p.drawRect(9, 1, 4, 9);
  p.drawRect(19, 1, 4, 9);
  p.setBrush(silver);
  p.drawRect(10, 1, 2, 9);
  p.drawRect(20, 1, 2, 9);
  p.setPen(black);
  p.setBrush(blue);
  p.drawRect(4, 9, 23, 16);
  p.setBrush(navy);
  p.drawRect(12, 25, 7, 6);
  p.setBrush(yellow);
  p.drawPolygon(QPolygon({{17, 11}, {10, 18}, {15, 18}, {13, 23}, {21, 15}, {16, 15}}));
  p.end();
  return image;
}

}  // namespace

QIcon promptIcon() {
  const QImage large = drawIconImage();
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(large));
  // Nearest-pixel halving keeps the small image within the same colours.
  icon.addPixmap(
      QPixmap::fromImage(large.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
  return icon;
}

}  // namespace lc::prompts
