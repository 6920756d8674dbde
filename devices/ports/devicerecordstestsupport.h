// Moved to the port objects' library (ports/devicerecordstestsupport.h); this path forwards there for
// the libraries above the devices.
#pragma once

#include "ports/devicerecordstestsupport.h"
