// Moved to the port objects' library (ports/pport.h); this path forwards there for
// the libraries above the devices.
#pragma once

#include "ports/pport.h"
