// Renders the two prompt forms to PNG files for the documentation:
//   render_prompts <output-directory>
// writes attach-usb.png and attach-eth.png there. The form is grabbed as
// the prompt builds it; a plain title bar with the window caption and icon
// is drawn above it so the picture shows the caption too.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QTextStream>
#include <QWidget>

#include <memory>

#include "prompts/prompt_form.h"

namespace {

constexpr int kTitleHeight = 24;

QImage withTitleBar(QWidget& form) {
  const QPixmap client = form.grab();
  QImage image(client.width() + 2, client.height() + kTitleHeight + 1, QImage::Format_RGB888);
  QPainter p(&image);
  p.fillRect(image.rect(), QColor(60, 60, 60));
  p.fillRect(QRect(1, 1, client.width(), kTitleHeight - 1), QColor(222, 226, 232));
  p.drawPixmap(4, 4, form.windowIcon().pixmap(16, 16));
  QFont caption = form.font();
  caption.setPixelSize(12);
  p.setFont(caption);
  p.setPen(Qt::black);
  p.drawText(QRect(26, 1, client.width() - 50, kTitleHeight - 1), Qt::AlignVCenter,
             form.windowTitle());
  p.drawText(QRect(client.width() - 22, 1, 20, kTitleHeight - 1), Qt::AlignCenter,
             QStringLiteral("\u00d7"));
  p.drawPixmap(1, kTitleHeight, client);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() != 2) {
    QTextStream(stderr) << "usage: render_prompts <output-directory>\n";
    return 2;
  }
  const QDir out(args.at(1));
  const struct {
    lc::prompts::Prompt prompt;
    const char* file;
  } forms[] = {{lc::prompts::Prompt::attachUsb, "attach-usb.png"},
               {lc::prompts::Prompt::attachEth, "attach-eth.png"}};
  for (const auto& f : forms) {
    std::unique_ptr<QWidget> form = lc::prompts::makePromptForm(f.prompt);
    form->show();
    QApplication::processEvents();
    const QString path = out.filePath(QString::fromLatin1(f.file));
    if (!withTitleBar(*form).save(path, "PNG")) {
      QTextStream(stderr) << "cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
