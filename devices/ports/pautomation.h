// Moved to the port objects' library (ports/pautomation.h); this path forwards there for
// the libraries above the devices.
#pragma once

#include "ports/pautomation.h"
