// Moved down to the time library (timing/time/tsimplesignaturetrack.h), where the engine's core
// reaches it without the transport; this path forwards for the libraries
// above that still include it.
#pragma once

#include "timing/time/tsimplesignaturetrack.h"
