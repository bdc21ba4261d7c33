// attach-eth: asks the user to cable the Ethernet bridge in now.
#include "prompts/prompt_form.h"

int main(int argc, char** argv) {
  return lc::prompts::runPrompt(argc, argv, lc::prompts::Prompt::attachEth);
}
