// Moved to the value family (values/ucolor.h); this path forwards there for the
// user interface and the libraries above it.
#pragma once

#include "values/ucolor.h"
