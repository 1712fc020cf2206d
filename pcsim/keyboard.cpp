#include "pcsim/keyboard.h"

namespace pcsim {

Keyboard::Keyboard(Machine& machine) : machine_(machine) {}

}  // namespace pcsim
