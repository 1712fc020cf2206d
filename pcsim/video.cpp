#include "pcsim/video.h"

namespace pcsim {

Video::Video(Machine& machine) : machine_(machine) {}

}  // namespace pcsim
