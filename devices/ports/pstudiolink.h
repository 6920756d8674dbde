// Moved to the port objects' library (ports/pstudiolink.h); this path forwards there for
// the libraries above the devices.
#pragma once

#include "ports/pstudiolink.h"
