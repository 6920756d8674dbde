// Moved down to the time library (timing/tscrubclockprovider.h), where the engine's core
// reaches it without the transport; this path forwards for the libraries
// above that still include it.
#pragma once

#include "timing/tscrubclockprovider.h"
