// attach-usb: asks the user to plug the USB adaptor in now.
#include "prompts/prompt_form.h"

int main(int argc, char** argv) {
  return lc::prompts::runPrompt(argc, argv, lc::prompts::Prompt::attachUsb);
}
