// Moved to the port objects' library (ports/testsupport/portsetupscope.h); this path forwards there for
// the libraries above the devices.
#pragma once

#include "ports/testsupport/portsetupscope.h"
