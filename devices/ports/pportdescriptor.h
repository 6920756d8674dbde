// Moved to the port objects' library (ports/pportdescriptor.h); this path forwards there for
// the libraries above the devices.
#pragma once

#include "ports/pportdescriptor.h"
