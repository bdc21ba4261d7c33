// The installation prompts attach-usb and attach-eth: one fixed form each
// that tells the user to plug the new powerline hardware in now, and ends
// the program when the user presses OK or closes the window.
//
// Owns: the two forms (Form1 with Image2, Label1/Label2, Frame1, Command1),
// their banner and icon artwork. Calls: Qt Widgets only; nothing of
// linkconf, so the prompts share no code with it at run time.
#pragma once

#include <QIcon>
#include <QImage>
#include <QRect>

#include <memory>

class QWidget;

namespace lc::prompts {

enum class Prompt { attachUsb, attachEth };

// The forms are laid out in twips, 15 to a pixel on a 96-dpi screen;
// a fraction of a pixel rounds to the nearest, half away from zero.
constexpr int twipsToPixels(int twips) {
  return twips >= 0 ? (twips * 2 + 15) / 30 : -((-twips * 2 + 15) / 30);
}
QRect twipsRect(int x, int y, int width, int height);

// The banner's natural size: 499 x 60 pixels, 24-bit colour.
inline constexpr int kBannerWidth = 499;
inline constexpr int kBannerHeight = 60;

// Banner of the given prompt, drawn here (no artwork from elsewhere).
QImage drawBanner(Prompt which);
// The window icon both prompts share: a 32 x 32 and a 16 x 16 image,
// each in at most 16 colours plus transparency.
QIcon promptIcon();

// Builds Form1 of the given prompt, centred on the primary screen, with OK
// holding the keyboard focus once it is shown. OK closes the form; with
// the application's default quit-on-last-window rule that ends the program
// with code 0, as closing the window does.
std::unique_ptr<QWidget> makePromptForm(Prompt which);

// Entry point shared by both programs: shows the form, returns the exit code.
int runPrompt(int argc, char** argv, Prompt which);

}  // namespace lc::prompts
