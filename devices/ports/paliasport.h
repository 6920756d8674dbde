// Moved to the port objects' library (ports/paliasport.h); this path forwards there for
// the libraries above the devices.
#pragma once

#include "ports/paliasport.h"
