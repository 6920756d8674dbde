// Moved to the port objects' library (ports/devicetestsupport.h); this path forwards there for
// the libraries above the devices.
#pragma once

#include "ports/devicetestsupport.h"
