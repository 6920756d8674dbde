// The level and rounding helpers moved down to the foundation
// (core/mlevels.h), where the engine's core reaches them without the model.
#pragma once

#include "core/mlevels.h"
