#include "pcsim/dos/dos.h"

namespace pcsim {

Dos::Dos(Machine& machine) : machine_(machine) {}

}  // namespace pcsim
