/*
 * Keeps the program-wide hooks; passing null reinstalls the built-in do-nothing set.
 */
#include "platform/window_hooks.h"

namespace lc {

namespace {
WindowHooks noWindow;
WindowHooks* current = &noWindow;
}  // namespace

WindowHooks& windowHooks() {
  return *current;
}
void setWindowHooks(WindowHooks* hooks) {
  current = hooks ? hooks : &noWindow;
}

}  // namespace lc
