// Moved to the port objects' library (ports/pdevice.h); this path forwards there for
// the libraries above the devices.
#pragma once

#include "ports/pdevice.h"
