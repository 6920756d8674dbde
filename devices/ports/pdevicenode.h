// Moved to the port objects' library (ports/pdevicenode.h); this path forwards there for
// the libraries above the devices.
#pragma once

#include "ports/pdevicenode.h"
