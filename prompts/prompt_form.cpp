#include "prompts/prompt_form.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace lc::prompts {

QRect twipsRect(int x, int y, int width, int height) {
  return {twipsToPixels(x), twipsToPixels(y), twipsToPixels(width), twipsToPixels(height)};
}

namespace {

// Tahoma 8.25 points, the font the forms name for some controls. The texts
// were fitted to Tahoma's narrow letters; where it is missing, a face with
// the same metrics or a condensed sans-serif keeps them inside their labels
// (a regular-width face would push the last line out of sight).
QFont tahoma(bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Wine Tahoma"),
                    QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("Liberation Sans Narrow")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(8.25);
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  return font;
}

QLabel* addLabel(QWidget* form, const char* name, const QString& text, QRect geometry) {
  auto* label = new QLabel(form);
  label->setObjectName(QString::fromLatin1(name));
  // Plain text keeps the double and triple spaces between sentences as typed.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(geometry);
  return label;
}

// The banner sits at its natural size in a picture box with a single-line
// border; the box is wider than the form, so the form cuts its right edge.
void addBanner(QWidget* form, Prompt which) {
  auto* banner = new QLabel(form);
  banner->setObjectName(QStringLiteral("Image2"));
  banner->setFrameStyle(QFrame::Box | QFrame::Plain);
  banner->setLineWidth(1);
  banner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  banner->setPixmap(QPixmap::fromImage(drawBanner(which)));
  banner->setGeometry(twipsRect(0, 0, 7545, 960));
}

void addDivider(QWidget* form, QRect geometry) {
  auto* divider = new QFrame(form);
  divider->setObjectName(QStringLiteral("Frame1"));
  divider->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  divider->setGeometry(geometry);
}

QPushButton* addOkButton(QWidget* form, QRect geometry) {
  auto* ok = new QPushButton(QStringLiteral("OK"), form);
  ok->setObjectName(QStringLiteral("Command1"));
  // Enter on the focused button presses it, as Space does; a plain window
  // (unlike a dialog) gives push buttons no such default otherwise.
  ok->setAutoDefault(true);
  ok->setGeometry(geometry);
  QObject::connect(ok, &QPushButton::clicked, form, &QWidget::close);
  return ok;
}

void buildAttachUsb(QWidget* form) {
  form->setWindowTitle(QStringLiteral("Powerline USB Adaptor utilities - Connect Hardware"));
  form->setFixedSize(twipsToPixels(7425), twipsToPixels(3675));
  // No font of its own: the form and Label1 keep the desktop's default.
  addBanner(form, Prompt::attachUsb);
  addLabel(form, "Label1",
           QStringLiteral("To complete the installation of your USB Adaptor KT310, plug it into "
                          "a USB port on your PC now."),
           twipsRect(1200, 1200, 4815, 495));
  QLabel* instructions = addLabel(
      form, "Label2",
      QStringLiteral("If this is the first time this adaptor has been installed, the Windows "
                     "Found New Hardware Wizard will launch.  Complete the wizard and press the "
                     "OK button below when finished."),
      twipsRect(1200, 1920, 4695, 675));
  instructions->setFont(tahoma(false));
  addDivider(form, twipsRect(120, 2760, 7215, 135));
  QPushButton* ok = addOkButton(form, twipsRect(5880, 3120, 1335, 375));
  ok->setFont(tahoma(false));
}

void buildAttachEth(QWidget* form) {
  form->setWindowTitle(QStringLiteral("Powerline Ethernet Bridge utilities- Connect Hardware"));
  form->setFixedSize(twipsToPixels(7515), twipsToPixels(2940));
  form->setFont(tahoma(false));
  addBanner(form, Prompt::attachEth);
  QLabel* instructions = addLabel(
      form, "Label2",
      QStringLiteral("To complete the installation of your Ethernet Bridge KT320, plug it into "
                     "an Ethernet port on your PC now.   Press the OK button below when "
                     "finished."),
      twipsRect(720, 1200, 5895, 555));
  instructions->setFont(tahoma(true));
  addDivider(form, twipsRect(240, 2040, 7215, 135));
  // The graphical-style button carries no picture here, so it is an
  // ordinary push button in the form's font.
  addOkButton(form, twipsRect(6120, 2400, 1300, 320));
}

}  // namespace

std::unique_ptr<QWidget> makePromptForm(Prompt which) {
  auto form = std::make_unique<QWidget>(
      nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  form->setObjectName(QStringLiteral("Form1"));
  form->setWindowIcon(promptIcon());
  if (which == Prompt::attachUsb) {
    buildAttachUsb(form.get());
  } else {
    buildAttachEth(form.get());
  }
  // Labels and the divider take no focus, so OK is first in the tab order
  // and holds the focus when the window opens.
  form->findChild<QPushButton*>(QStringLiteral("Command1"))->setFocus(Qt::OtherFocusReason);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    form->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form->size(),
                                          screen->availableGeometry()));
  }
  return form;
}

int runPrompt(int argc, char** argv, Prompt which) {
  QApplication app(argc, argv);
  std::unique_ptr<QWidget> form = makePromptForm(which);
  form->show();
  form->activateWindow();
  return QApplication::exec();
}

}  // namespace lc::prompts
