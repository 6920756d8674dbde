// Moved to the port objects' library (ports/pportregistry.h); this path forwards there for
// the libraries above the devices.
#pragma once

#include "ports/pportregistry.h"
