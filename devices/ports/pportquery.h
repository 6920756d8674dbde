// Moved to the port objects' library (ports/pportquery.h); this path forwards there for
// the libraries above the devices.
#pragma once

#include "ports/pportquery.h"
