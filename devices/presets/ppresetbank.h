// Moved to the port objects' library (ports/presets/ppresetbank.h); this path forwards there for
// the libraries above the devices.
#pragma once

#include "ports/presets/ppresetbank.h"
